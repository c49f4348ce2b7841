// SPDX-License-Identifier: MIT
// Device configuration layer: the board's pins, SPI0 link and millisecond sleeps.
// The only code that calls the bcm2835 library.
#pragma once

#include <cstdint>

// BCM GPIO numbers of the board (header pin in the comment).
inline constexpr uint16_t PIN_PANEL_CS = 8;      // 24, chip select, CE0 once SPI runs
inline constexpr uint16_t PIN_PANEL_RESET = 27;  // 13, low pulse resets the panel
inline constexpr uint16_t PIN_PANEL_DC = 25;     // 22, 0 = command byte, 1 = data byte
inline constexpr uint16_t PIN_BACKLIGHT = 24;    // 18, 1 = lit
inline constexpr uint16_t PIN_JOY_UP = 6;        // 31
inline constexpr uint16_t PIN_JOY_DOWN = 19;     // 35
inline constexpr uint16_t PIN_JOY_LEFT = 5;      // 29
inline constexpr uint16_t PIN_JOY_RIGHT = 26;    // 37
inline constexpr uint16_t PIN_JOY_PRESS = 13;    // 33
inline constexpr uint16_t PIN_KEY1 = 21;         // 40
inline constexpr uint16_t PIN_KEY2 = 20;         // 38
inline constexpr uint16_t PIN_KEY3 = 16;         // 36

// DEV_ModuleInit: 0 when GPIO and SPI are ready, 1 when the board cannot be used.
int DEV_ModuleInit();
void DEV_ModuleExit();

void DEV_GPIO_Init();
void DEV_GPIO_Mode(uint16_t pin, uint16_t mode);  // 0 input, anything else output
void DEV_Digital_Write(uint16_t pin, uint8_t value);
uint8_t DEV_Digital_Read(uint16_t pin);

void DEV_Delay_ms(uint32_t ms);

// The SPI clock, after DEV_ModuleInit (which sets the core clock / 128): the fastest rate the
// backend reaches at or below hz, through the divider of the model's core clock (the device
// tree's model; 250 MHz when it names none the table knows). Returns that rate in Hz; when even
// the slowest rate (core clock / 65536) is above hz, that one is set and returned.
uint32_t DEV_SPI_SetClockHz(uint32_t hz);
// The core clock DEV_SPI_SetClockHz divides.
uint32_t DEV_SPI_CoreClockHz();

void DEV_SPI_WriteByte(uint8_t value);
void DEV_SPI_Write_nByte(const uint8_t* buffer, uint32_t length);
