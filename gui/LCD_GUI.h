// SPDX-License-Identifier: MIT
// Drawing library: points, lines, rectangles, circles, text, numbers and bitmaps, all drawn
// point by point through the panel driver. A point given at (x, y) lands on panel pixel
// (x - 1, y - 1). Also holds the demonstration screen GUI_Show.
#pragma once

#include <cstdint>

#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "fonts/fonts.h"

// Side of a point: n pixels in the corner layout, 2n - 1 in the around layout. Size 0 draws
// nothing; a side beyond 65535 pixels is drawn as one full turn of the coordinate range.
enum DotSize : uint32_t {
    DOT_PIXEL_1X1 = 1,
    DOT_PIXEL_2X2 = 2,
    DOT_PIXEL_3X3 = 3,
    DOT_PIXEL_4X4 = 4,
};
// 1: the point is centred on its anchor pixel; any other value: the anchor is its top-left.
enum DotFill : uint32_t {
    DOT_FILL_AROUND = 1,
    DOT_FILL_RIGHTUP = 2,
};
// 1: dotted; any other value: solid.
enum LineStyle : uint32_t {
    LINE_SOLID = 0,
    LINE_DOTTED = 1,
};
// 0: outline only; 1: filled.
enum FillMode : uint32_t {
    DRAW_EMPTY = 0,
    DRAW_FULL = 1,
};

// Where everything below draws: into the canvas, or with nullptr (the start) straight to the
// panel. A canvas gets exactly the pixels the panel would, tested against its own 128 x 128
// extents; GUI_Flush (LCD_Canvas.h) sends them.
void GUI_DrawInto(Canvas* canvas);
Canvas* GUI_Target();

// Shapes whose defining points lie beyond the extents (x > width, y > height; a circle's
// centre also at y = height) draw nothing; anything else is clipped point by point.
void GUI_Swop(Coord& a, Coord& b);
void GUI_DrawPoint(Coord x, Coord y, Rgb565 colour, DotSize size, DotFill fill);
void GUI_DrawLine(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour,
                  LineStyle style, DotSize size);
void GUI_DrawRectangle(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour,
                       FillMode fill, DotSize size);
void GUI_DrawCircle(Coord cx, Coord cy, Coord radius, Rgb565 colour, FillMode fill, DotSize size);

// Text starts at the top-left of its first cell and draws nothing from x >= width or
// y >= height. A white background means transparent (only the glyph's set pixels are drawn).
// A byte without a glyph (outside 0x20 to 0x7E) draws a blank cell. Strings wrap to the next
// line at the start column and return to their start point below the bottom. Numbers are
// drawn in decimal, negative ones with a leading "-". A missing font or text draws nothing.
void GUI_DisChar(Coord x, Coord y, uint8_t ch, const FontDesc* font, Rgb565 background,
                 Rgb565 foreground);
void GUI_DisString_EN(Coord x, Coord y, const char* text, const FontDesc* font, Rgb565 background,
                      Rgb565 foreground);
void GUI_DisNum(Coord x, Coord y, int32_t number, const FontDesc* font, Rgb565 background,
                Rgb565 foreground);
// A monochrome bitmap of (w + 7) / 8 bytes per row, bit 7 leftmost; set bits in white.
void GUI_Disbitmap(Coord x, Coord y, const uint8_t* bitmap, Coord w, Coord h);

// The demonstration screen (cleared to white: the panel with LCD_Clear, a canvas with fill).
void GUI_Show();
