// SPDX-License-Identifier: MIT
// The demonstration screen: lines, a filled band, five rings, two discs, text and a number.
#include <array>
#include <cstdio>

#include "LCD_GUI.h"
#include "gui_target.h"

namespace {

// Five interlocking rings: three above, two below sitting between them, all of one radius.
struct Ring {
    Coord cx;
    Coord cy;
    Rgb565 colour;
};
constexpr Coord kRingRadius = 12;
constexpr Coord kRingX = 40;
constexpr Coord kRingY = 85;
// Centres in a row lie 30 pixels apart, more than the 24-pixel diameter, so rings in the same row
// do not touch.
constexpr Coord kRingX2 = static_cast<Coord>(kRingX + 2.5 * kRingRadius);  // truncated: 70
constexpr Coord kRingX3 = static_cast<Coord>(kRingX + 5 * kRingRadius);
// Lower centres, at x 55 and 85, are about 19 pixels from their upper neighbours, so those
// outlines cross.
constexpr Coord kLowerY = static_cast<Coord>(kRingY + kRingRadius);
constexpr std::array<Ring, 5> kRings{{
    {kRingX, kRingY, BLUE},
    {kRingX2, kRingY, BLACK},
    {kRingX3, kRingY, RED},
    {static_cast<Coord>((kRingX + kRingX2) / 2), kLowerY, YELLOW},
    {static_cast<Coord>((kRingX2 + kRingX3) / 2), kLowerY, GREEN},
}};

}  // namespace

// Nothing here flushes: when the target is a canvas, the caller must run GUI_Flush afterwards.
void GUI_Show() {
    const Coord width = gui_target::width();
    gui_target::clear(WHITE);

    std::puts("GUI Draw Line \r");
    GUI_DrawLine(0, 10, width, 10, RED, LINE_SOLID, DOT_PIXEL_2X2);
    GUI_DrawLine(0, 20, width, 20, RED, LINE_DOTTED, DOT_PIXEL_1X1);

    std::puts("GUI Draw Rectangle \r");
    // Points land one pixel up and left and row yEnd stays unfilled, so this covers pixel rows 0
    // to 7, just above the red line's rows 8 to 10.
    GUI_DrawRectangle(0, 0, 128, 9, BLUE, DRAW_FULL, DOT_PIXEL_1X1);

    std::puts("GUI Draw Olympic Rings\r");
    // Table order matters: where two rings cross, the later one overwrites the pixel.
    for (const Ring& ring : kRings) {
        GUI_DrawCircle(ring.cx, ring.cy, kRingRadius, ring.colour, DRAW_EMPTY, DOT_PIXEL_1X1);
    }

    std::puts("GUI Draw Realistic circles\r");
    GUI_DrawCircle(15, 110, 10, ORANGE, DRAW_FULL, DOT_PIXEL_1X1);
    GUI_DrawCircle(static_cast<Coord>(width - 15), 110, 10, ORANGE, DRAW_FULL, DOT_PIXEL_1X1);

    std::puts("GUI Display String \r");
    GUI_DisString_EN(35, 20, "QuillMark", &Font12, WHITE, BLUE);
    GUI_DisString_EN(32, 33, "Electronic", &Font12, WHITE, BLUE);
    // Red is not the transparent white, so the character cells are painted too.
    GUI_DisString_EN(28, 45, "1.44inch TFTLCD", &Font8, RED, YELLOW);

    std::puts("GUI Display Nummber \r");
    GUI_DisNum(28, 55, 1234567890, &Font12, WHITE, BLUE);
}
