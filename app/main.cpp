// The demonstration program: board start-up, panel bring-up, then the stages.
#include <cstdio>

#include "DEV_Config.h"
#include "LCD_Driver.h"

int main() {
    if (DEV_ModuleInit() != 0) {
        return 1;
    }
    std::puts("**********Init LCD**********\r");
    LCD_Init(SCAN_DIR_DFT);

    DEV_ModuleExit();
    return 0;
}
