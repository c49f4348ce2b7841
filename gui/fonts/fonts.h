// SPDX-License-Identifier: MIT
// Fixed-size monochrome bitmap fonts for printable ASCII (0x20 to 0x7E).
// A glyph is stored row by row from the top; each row takes width / 8 rounded up bytes, bit 7
// of a byte being the leftmost of its eight columns. The glyph of code c starts at byte
// (c - 0x20) * bytes per glyph.
#pragma once

#include <cstdint>

struct FontDesc {
    const uint8_t* table;
    uint16_t width;
    uint16_t height;
};

extern const uint8_t Font8_Table[760];
extern const uint8_t Font12_Table[1140];
extern const uint8_t Font16_Table[3040];
extern const uint8_t Font20_Table[3800];
extern const uint8_t Font24_Table[6840];

extern const FontDesc Font8;
extern const FontDesc Font12;
extern const FontDesc Font16;
extern const FontDesc Font20;
extern const FontDesc Font24;
