// SPDX-License-Identifier: MIT
// A program of a user's own on the board's layers: brings the panel up, fills it with one
// colour and ends, either by returning from main or after releasing the board ("exit"). With
// "stages" it shows three more colours a second each and then reads a key. With "pauses" it
// shows red and blue for a second each and ends.
#include <cstring>
#include <initializer_list>

#include "DEV_Config.h"
#include "LCD_Driver.h"

int main(int argc, char** argv) {
    if (DEV_ModuleInit() != 0) {
        return 1;
    }
    LCD_Init(SCAN_DIR_DFT);
    if (argc > 1 && std::strcmp(argv[1], "pauses") == 0) {
        for (Rgb565 colour : {RED, BLUE}) {
            LCD_Clear(colour);
            DEV_Delay_ms(1000);
        }
        return 0;
    }
    LCD_Clear(RED);
    if (argc > 1 && std::strcmp(argv[1], "stages") == 0) {
        for (Rgb565 colour : {GREEN, BLUE, WHITE}) {
            DEV_Delay_ms(1000);
            LCD_Clear(colour);
        }
        DEV_Digital_Read(PIN_KEY1);
    }
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0) {
        DEV_ModuleExit();
    }
    return 0;
}
