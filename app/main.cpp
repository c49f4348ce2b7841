// SPDX-License-Identifier: MIT
// The demonstration program: board start-up, panel bring-up, then the three stages. The last
// stage, the key panel, never returns; the process runs until it is stopped from outside.
#include <cstdio>

#include "DEV_Config.h"
#include "KEY_APP.h"
#include "LCD_BMP.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "board_choice.h"

int main() {
    // On a Pi, what the program prints is kept when it is ended by a signal's default action
    // (Ctrl-C) while its standard output is a file or a pipe: each line is written out when
    // complete. The simulated board ends its runs itself and keeps the output as it comes.
    if (!lcdboard::linkedDefaultIsSimulated()) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }
    if (DEV_ModuleInit() != 0) {
        return 1;  // the device layer has printed why
    }
    std::puts("**********Init LCD**********\r");
    LCD_Init(SCAN_DIR_DFT);

    std::puts("LCD Show \r");
    GUI_Show();
    DEV_Delay_ms(1000);

    std::puts("show bmp\r");
    LCD_ShowBmp();  // a missing or unreadable picture does not stop the demonstration
    DEV_Delay_ms(1000);

    KEY_Listen();
    DEV_ModuleExit();
    return 0;
}
