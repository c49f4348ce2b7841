// SPDX-License-Identifier: MIT
// Device configuration layer: the board's pins, SPI0 link and millisecond sleeps, over the board
// the program opened (board.h, board_choice.h): the register backend, the kernel backend or the
// simulated board.
#pragma once

#include <cstdint>

#include "board_error.h"
#include "board_wiring.h"

// BCM GPIO numbers of the board (header pin in the comment), from kBoardWiring.
inline constexpr uint16_t PIN_PANEL_CS = lcdboard::kPanelCsGpio;        // 24, chip select, CE0
inline constexpr uint16_t PIN_PANEL_RESET = lcdboard::kPanelResetGpio;  // 13, low pulse resets
inline constexpr uint16_t PIN_PANEL_DC = lcdboard::kPanelDcGpio;        // 22, 0 = command, 1 = data
inline constexpr uint16_t PIN_BACKLIGHT = lcdboard::kBacklightGpio;     // 18, 1 = lit
inline constexpr uint16_t PIN_JOY_UP = lcdboard::gpioAt(3);             // 31
inline constexpr uint16_t PIN_JOY_DOWN = lcdboard::gpioAt(4);           // 35
inline constexpr uint16_t PIN_JOY_LEFT = lcdboard::gpioAt(5);           // 29
inline constexpr uint16_t PIN_JOY_RIGHT = lcdboard::gpioAt(6);          // 37
inline constexpr uint16_t PIN_JOY_PRESS = lcdboard::gpioAt(7);          // 33
inline constexpr uint16_t PIN_KEY1 = lcdboard::gpioAt(8);               // 40
inline constexpr uint16_t PIN_KEY2 = lcdboard::gpioAt(9);               // 38
inline constexpr uint16_t PIN_KEY3 = lcdboard::gpioAt(10);              // 36

// DEV_ModuleInit: 0 when GPIO and SPI are ready, 1 when the board cannot be used. It opens the
// backend the program links by default (lcdboard::openBoard with linkedDefaultChoice) and says
// how the start went on standard output ("bcm2835 init success !!!"), the cause and remedy of a
// failure on standard error. A program that keeps its standard output for itself opens the
// board with lcdboard::openBoard instead, which says nothing.
int DEV_ModuleInit();
void DEV_ModuleExit();

// The start-up directions and levels of the pin table (the backend's open sets them too).
void DEV_GPIO_Init();
void DEV_GPIO_Mode(uint16_t pin, uint16_t mode);  // 0 input, anything else output
void DEV_Digital_Write(uint16_t pin, uint8_t value);
uint8_t DEV_Digital_Read(uint16_t pin);

void DEV_Delay_ms(uint32_t ms);

// The SPI clock, after DEV_ModuleInit (which sets the board's 1953125 Hz): the fastest rate the
// backend reaches at or below hz. On the register backend and the simulated board that is the
// divider of the model's core clock (the device tree's model; 250 MHz when it names none the
// table knows; the slowest rate, core clock / 65536, when even that is above hz); on the kernel
// backend hz goes to spidev as it is and the kernel's SPI driver divides. Returns the rate set.
uint32_t DEV_SPI_SetClockHz(uint32_t hz);
// The core clock of this machine's model, which the register backend divides.
uint32_t DEV_SPI_CoreClockHz();

void DEV_SPI_WriteByte(uint8_t value);
void DEV_SPI_Write_nByte(const uint8_t* buffer, uint32_t length);

// The first failure of a DEV_ call since the last DEV_ClearError (a line taken away, spidev gone):
// the calls return as they are declared to, and the program looks here. nullptr when none.
const lcdboard::BoardError* DEV_LastError();
void DEV_ClearError();
