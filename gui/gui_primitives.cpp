// SPDX-License-Identifier: MIT
// Points, lines and rectangles, all drawn point by point: through LCD_SetPointlColor, or into
// the canvas drawn into.
#include <array>
#include <cstdint>

#include "LCD_GUI.h"
#include "gui_target.h"

namespace {

// Pixel coordinates wrap modulo 65536, so a side longer than this only repeats pixels.
constexpr uint32_t kCoordRange = 0x10000;

// An inclusive range of pixel coordinates.
struct Run {
    uint32_t first;
    uint32_t last;
};

// Of the side coordinates start, start + 1, ... (modulo 65536), those the panel driver accepts
// (at most limit), in drawing order. A side crosses 65535 at most once, so they form at most
// two runs. Skipping the others up front leaves the panel traffic unchanged and keeps huge
// points fast.
struct AxisRuns {
    std::array<Run, 2> runs{};
    uint32_t count = 0;

    void add(uint32_t first, uint32_t last, uint32_t limit) {
        if (first <= limit && first <= last) {
            runs[count++] = {first, last < limit ? last : limit};
        }
    }

    template <typename Visit>
    void forEach(Visit visit) const {
        for (uint32_t r = 0; r < count; ++r) {
            for (uint32_t v = runs[r].first; v <= runs[r].last; ++v) {
                visit(static_cast<Coord>(v));
            }
        }
    }
};

AxisRuns visibleRuns(Coord start, uint32_t side, Coord limit) {
    AxisRuns result;
    if (side == 0) {
        return result;
    }
    const uint32_t end = start + side - 1;  // at most 2 * 65535: no overflow
    result.add(start, end < kCoordRange ? end : kCoordRange - 1, limit);
    if (end >= kCoordRange) {
        result.add(0, end - kCoordRange, limit);
    }
    return result;
}

// Pixels per side of a point: 2n - 1 centred, n from the corner; 0 and oversized values are
// outside the type's range and are drawn as nothing and as a side of 65536 respectively.
uint32_t pointSide(DotSize size, DotFill fill) {
    const uint64_t n = size;
    if (n == 0) {
        return 0;
    }
    const uint64_t side = fill == DOT_FILL_AROUND ? 2 * n - 1 : n;
    return side < kCoordRange ? static_cast<uint32_t>(side) : kCoordRange;
}

// Offset from a point's coordinates to its first pixel: n centred, 1 from the corner.
Coord pointOffset(DotSize size, DotFill fill) {
    return fill == DOT_FILL_AROUND ? static_cast<Coord>(size) : Coord{1};
}

// The entry test of the primitives: beyond the extents, which admit x = width and y = height.
bool beyondExtents(Coord x, Coord y) {
    return x > gui_target::width() || y > gui_target::height();
}

}  // namespace

void GUI_Swop(Coord& a, Coord& b) {
    const Coord t = a;
    a = b;
    b = t;
}

void GUI_DrawPoint(Coord x, Coord y, Rgb565 colour, DotSize size, DotFill fill) {
    if (beyondExtents(x, y)) {
        return;
    }
    const uint32_t side = pointSide(size, fill);
    const Coord offset = pointOffset(size, fill);
    const AxisRuns columns = visibleRuns(static_cast<Coord>(x - offset), side, gui_target::width());
    const AxisRuns rows = visibleRuns(static_cast<Coord>(y - offset), side, gui_target::height());
    // Column by column, each column from top to bottom.
    columns.forEach(
        [&](Coord px) { rows.forEach([&](Coord py) { gui_target::plot(px, py, colour); }); });
}

void GUI_DrawLine(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour,
                  LineStyle style, DotSize size) {
    if (beyondExtents(xStart, yStart) || beyondExtents(xEnd, yEnd)) {
        return;
    }
    const int32_t dx = xEnd >= xStart ? xEnd - xStart : xStart - xEnd;
    const int32_t dy = -(yEnd >= yStart ? yEnd - yStart : yStart - yEnd);
    const Coord xStep = xStart < xEnd ? 1 : static_cast<Coord>(-1);
    const Coord yStep = yStart < yEnd ? 1 : static_cast<Coord>(-1);
    int32_t e = dx + dy;
    Coord x = xStart;
    Coord y = yStart;
    int8_t dots = 0;
    for (;;) {
        ++dots;
        // Dotted: two points in colour, then one in the background white.
        if (style == LINE_DOTTED && dots % 3 == 0) {
            GUI_DrawPoint(x, y, WHITE, size, DOT_FILL_AROUND);
            dots = 0;
        } else {
            GUI_DrawPoint(x, y, colour, size, DOT_FILL_AROUND);
        }
        if (2 * e >= dy) {
            if (x == xEnd) {
                break;
            }
            e += dy;
            x = static_cast<Coord>(x + xStep);
        }
        if (2 * e <= dx) {  // e as just updated for the x step
            if (y == yEnd) {
                break;
            }
            e += dx;
            y = static_cast<Coord>(y + yStep);
        }
    }
}

void GUI_DrawRectangle(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour,
                       FillMode fill, DotSize size) {
    if (beyondExtents(xStart, yStart) || beyondExtents(xEnd, yEnd)) {
        return;
    }
    if (xStart > xEnd) {
        GUI_Swop(xStart, xEnd);
    }
    if (yStart > yEnd) {
        GUI_Swop(yStart, yEnd);
    }
    if (fill != DRAW_EMPTY) {
        // Rows yStart .. yEnd - 1: the row yEnd stays unfilled.
        for (Coord y = yStart; y < yEnd; ++y) {
            GUI_DrawLine(xStart, y, xEnd, y, colour, LINE_SOLID, size);
        }
        return;
    }
    GUI_DrawLine(xStart, yStart, xEnd, yStart, colour, LINE_SOLID, size);
    GUI_DrawLine(xStart, yStart, xStart, yEnd, colour, LINE_SOLID, size);
    GUI_DrawLine(xEnd, yEnd, xEnd, yStart, colour, LINE_SOLID, size);
    GUI_DrawLine(xEnd, yEnd, xStart, yEnd, colour, LINE_SOLID, size);
}
