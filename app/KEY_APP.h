// SPDX-License-Identifier: MIT
// Joystick and key panel: a map of the eight inputs, each box painted blue while its input is
// held.
#pragma once

#include <array>
#include <cstdint>

#include "DEV_Config.h"
#include "LCD_GUI.h"

// One input's box on the map: its pin, the two corners of its box, its label and where the
// label starts.
struct KeyBox {
    uint16_t pin;
    Coord xStart;
    Coord yStart;
    Coord xEnd;
    Coord yEnd;
    const char* label;
    Coord labelX;
    Coord labelY;
    const FontDesc* font;
};

// The boxes in drawing order: the joystick's cross of 20 x 20 squares, then the keys' column.
inline constexpr std::array<KeyBox, 8> KEY_MAP{{
    {PIN_JOY_PRESS, 40, 60, 60, 80, "P", 43, 60, &Font24},
    {PIN_JOY_LEFT, 20, 60, 40, 80, "L", 23, 60, &Font24},
    {PIN_JOY_RIGHT, 60, 60, 80, 80, "R", 63, 60, &Font24},
    {PIN_JOY_UP, 40, 40, 60, 60, "U", 43, 40, &Font24},
    {PIN_JOY_DOWN, 40, 80, 60, 100, "D", 43, 80, &Font24},
    {PIN_KEY1, 95, 40, 120, 60, "K1", 98, 43, &Font16},
    {PIN_KEY2, 95, 60, 120, 80, "K2", 98, 63, &Font16},
    {PIN_KEY3, 95, 80, 120, 100, "K3", 98, 83, &Font16},
}};

// Polling order as indexes into KEY_MAP: up, down, left, right, press, key 1, key 2, key 3.
inline constexpr std::array<uint8_t, 8> KEY_POLL_ORDER = {3, 4, 1, 2, 0, 5, 6, 7};

// Reads an input pin: 0 while its key is held.
using PinReader = uint8_t (*)(uint16_t pin);

// Clears the panel and draws the map: red outlines, blue labels.
void Draw_Init();
// Watches one input: returns at once if it reads released; otherwise repaints its box blue
// once per read that finds it held and restores the box at the first read that finds it
// released.
void KEY_Watch(const KeyBox& box, PinReader read = DEV_Digital_Read);
// One pass over the eight inputs in polling order.
void KEY_Scan(PinReader read = DEV_Digital_Read);
// Draws the map, then polls for ever without any delay.
[[noreturn]] void KEY_Listen();
