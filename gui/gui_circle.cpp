// SPDX-License-Identifier: MIT
// Midpoint circles, outlined or filled, drawn point by point.
#include <cstdint>

#include "LCD_GUI.h"
#include "gui_target.h"

namespace {

constexpr int32_t kCoordRange = 0x10000;

// The smallest k' >= k for which centre + sign * k' (modulo 65536) lies in 0 .. limit.
int32_t nextOnAxis(Coord centre, int32_t sign, int32_t k, Coord limit) {
    const int32_t v = ((centre + sign * k) % kCoordRange + kCoordRange) % kCoordRange;
    if (v <= limit) {
        return k;
    }
    // Moving up, v reaches 0 after wrapping; moving down, it reaches limit.
    return k + (sign > 0 ? kCoordRange - v : v - limit);
}

// The smallest k' >= k at which one of the eight points of a fill run can reach the panel:
// each point has exactly one coordinate that depends on k. Runs far beyond the panel are
// skipped this way instead of being walked point by point.
int32_t nextVisibleRun(Coord cx, Coord cy, int32_t k) {
    const int32_t down = nextOnAxis(cy, +1, k, gui_target::height());
    const int32_t up = nextOnAxis(cy, -1, k, gui_target::height());
    const int32_t left = nextOnAxis(cx, -1, k, gui_target::width());
    const int32_t right = nextOnAxis(cx, +1, k, gui_target::width());
    int32_t next = down < up ? down : up;
    next = next < left ? next : left;
    return next < right ? next : right;
}

// The eight points of one step, in drawing order: a is the offset along the minor axis,
// k along the major one.
void drawOctants(Coord cx, Coord cy, int32_t a, int32_t k, Rgb565 colour, DotSize size) {
    const auto at = [](Coord c, int32_t offset) { return static_cast<Coord>(c + offset); };
    GUI_DrawPoint(at(cx, a), at(cy, k), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, -a), at(cy, k), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, -k), at(cy, a), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, -k), at(cy, -a), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, -a), at(cy, -k), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, a), at(cy, -k), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, k), at(cy, -a), colour, size, DOT_FILL_AROUND);
    GUI_DrawPoint(at(cx, k), at(cy, a), colour, size, DOT_FILL_AROUND);
}

}  // namespace

void GUI_DrawCircle(Coord cx, Coord cy, Coord radius, Rgb565 colour, FillMode fill, DotSize size) {
    if (cx > gui_target::width() || cy >= gui_target::height()) {
        return;
    }
    // The running values are signed 16-bit and wrap as such: a radius of 32768 or more
    // starts with a negative b and draws nothing. a cannot wrap: b starts at most at 32767,
    // and for 32767 d starts at 5 (3 - 65534 wrapped), so the first step already lowers b.
    // The fill runs count k in 32 bits, since they reach b = 32767 and beyond.
    int16_t a = 0;
    auto b = static_cast<int16_t>(radius);
    auto d = static_cast<int16_t>(3 - 2 * radius);
    while (a <= b) {
        if (fill == DRAW_FULL) {
            for (int32_t k = nextVisibleRun(cx, cy, a); k <= b; k = nextVisibleRun(cx, cy, k + 1)) {
                drawOctants(cx, cy, a, k, colour, DOT_PIXEL_1X1);
            }
        } else {
            drawOctants(cx, cy, a, b, colour, size);
        }
        if (d < 0) {
            d = static_cast<int16_t>(d + 4 * a + 6);
        } else {
            d = static_cast<int16_t>(d + 4 * (a - b) + 10);
            --b;
        }
        ++a;
    }
}
