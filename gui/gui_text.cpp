// SPDX-License-Identifier: MIT
// Characters, wrapped strings, decimal numbers and monochrome bitmaps, drawn point by point.
#include <array>
#include <cstddef>
#include <cstdint>

#include "LCD_GUI.h"
#include "gui_target.h"

namespace {

constexpr uint8_t kFirstGlyph = 0x20;
constexpr uint8_t kLastGlyph = 0x7E;

// One blank column between characters.
constexpr int kCharacterGap = 1;

bool startsOffPanel(Coord x, Coord y) {
    return x >= gui_target::width() || y >= gui_target::height();
}

// Bit 7 is the leftmost of a byte's eight columns.
bool bitSet(uint8_t byte, uint32_t column) {
    return (byte & (0x80u >> (column % 8))) != 0;
}

}  // namespace

void GUI_DisChar(Coord x, Coord y, uint8_t ch, const FontDesc* font, Rgb565 background,
                 Rgb565 foreground) {
    if (font == nullptr || startsOffPanel(x, y)) {
        return;
    }
    const uint32_t bytesPerRow = font->width / 8u + (font->width % 8u != 0 ? 1u : 0u);
    // A byte without a glyph (or a font without a table) draws a blank cell and never reads
    // the table.
    const bool hasGlyph = ch >= kFirstGlyph && ch <= kLastGlyph && font->table != nullptr;
    const uint8_t* glyph =
        hasGlyph ? font->table + static_cast<size_t>(ch - kFirstGlyph) * font->height * bytesPerRow
                 : nullptr;
    const bool transparent = background == WHITE;
    size_t cursor = 0;
    for (uint32_t r = 0; r < font->height; ++r) {
        for (uint32_t c = 0; c < font->width; ++c) {
            const bool set = glyph != nullptr && bitSet(glyph[cursor], c);
            if (set || !transparent) {
                GUI_DrawPoint(static_cast<Coord>(x + c), static_cast<Coord>(y + r),
                              set ? foreground : background, DOT_PIXEL_1X1, DOT_FILL_AROUND);
            }
            if (c % 8 == 7) {
                ++cursor;
            }
        }
        if (font->width % 8 != 0) {
            ++cursor;  // past the row's last, partly used byte
        }
    }
}

void GUI_DisString_EN(Coord x, Coord y, const char* text, const FontDesc* font, Rgb565 background,
                      Rgb565 foreground) {
    if (text == nullptr || font == nullptr || startsOffPanel(x, y)) {
        return;
    }
    Coord cx = x;
    Coord cy = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (cx + font->width > gui_target::width()) {
            cx = x;
            cy = static_cast<Coord>(cy + font->height);
        }
        // Past the bottom the string starts over at its own start point.
        if (cy + font->height > gui_target::height()) {
            cx = x;
            cy = y;
        }
        GUI_DisChar(cx, cy, static_cast<uint8_t>(*p), font, background, foreground);
        cx = static_cast<Coord>(cx + font->width + kCharacterGap);
    }
}

void GUI_DisNum(Coord x, Coord y, int32_t number, const FontDesc* font, Rgb565 background,
                Rgb565 foreground) {
    std::array<char, 255> digits{};
    std::array<char, 255> text{};
    int16_t count = 0;
    int16_t length = 0;
    if (startsOffPanel(x, y)) {
        return;
    }
    // Least significant digit first. Each remainder is taken by its magnitude, so INT32_MIN
    // needs no negation.
    const bool negative = number < 0;
    do {
        const int32_t remainder = number % 10;
        digits[static_cast<size_t>(count++)] =
            static_cast<char>('0' + (remainder < 0 ? -remainder : remainder));
        number /= 10;
    } while (number != 0);
    if (negative) {
        text[static_cast<size_t>(length++)] = '-';
    }
    while (count > 0) {
        text[static_cast<size_t>(length++)] = digits[static_cast<size_t>(--count)];
    }
    GUI_DisString_EN(x, y, text.data(), font, background, foreground);
}

void GUI_Disbitmap(Coord x, Coord y, const uint8_t* bitmap, Coord w, Coord h) {
    if (bitmap == nullptr) {
        return;
    }
    const size_t bytesPerRow = (w + 7u) / 8u;
    for (Coord i = 0; i < h; ++i) {
        for (Coord j = 0; j < w; ++j) {
            if (bitSet(bitmap[i * bytesPerRow + j / 8u], j)) {
                GUI_DrawPoint(static_cast<Coord>(x + j), static_cast<Coord>(y + i), WHITE,
                              DOT_PIXEL_1X1, DOT_FILL_AROUND);
            }
        }
    }
}
