// SPDX-License-Identifier: MIT
// Points, lines and rectangles as the pixels the panel receives.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LCD_GUI.h"
#include "board.h"
#include "case_name.h"
#include "gui_fixture.h"

namespace guitest {
namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Both ends are included: range(8, 10) is 8, 9, 10. A last below first gives an empty list.
std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}
// Appends b after a, keeping the order of both. This lets a case describe coordinates that wrap,
// or two squares drawn one after the other.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pixels column by column, each column from top to bottom.
Pixels columnsOfRows(const std::vector<int>& columns, const std::vector<int>& rows) {
    // Columns form the outer loop, so ranges 8 to 10 for both give (8, 8), (8, 9), (8, 10), then
    // (9, 8). Comparisons with this list therefore check the drawing order too.
    Pixels pixels;
    for (int x : columns) {
        for (int y : rows) {
            pixels.push_back({x, y});
        }
    }
    return pixels;
}

// Drops the colours but keeps order and repeated pixels, unlike written(), which merges repeats
// into a set.
Pixels positions(const std::vector<Point>& points) {
    Pixels pixels;
    for (const Point& p : points) {
        pixels.push_back({p.x, p.y});
    }
    return pixels;
}

// Drawing-library points to the panel pixels they land on.
Pixels shifted(const Pixels& points, int dx, int dy) {
    Pixels pixels;
    for (auto [x, y] : points) {
        // Callers pass -1 for both shifts when the points are plain library coordinates, so (10,
        // 10) becomes pixel (9, 9).
        pixels.push_back({x + dx, y + dy});
    }
    return pixels;
}

class GuiPrimitives : public GuiTest {};

// ---- Points ----

struct PointCase {
    const char* name;
    Coord x, y;
    // Size and layout are plain numbers so that a case can hold values the enums do not name, such
    // as size 32768 or layout 7; the test casts them just before the call.
    uint32_t size;
    uint32_t layout;
    Pixels pixels;  // in drawing order
};

class PointTest : public GuiPrimitives, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointTest, SetsItsSquareColumnByColumn) {
    const PointCase& c = GetParam();
    GUI_DrawPoint(c.x, c.y, RED, static_cast<DotSize>(c.size), static_cast<DotFill>(c.layout));
    const std::vector<Point> log = pointLog();
    EXPECT_EQ(positions(log), c.pixels);
    for (const Point& p : log) {
        EXPECT_EQ(p.colour, RED);
    }
}

// With layout 1, a point of size n at x covers x - n to x + n - 2, a side of 2n - 1 pixels: size 3
// at 5 gives 2 to 6. Other layouts cover x - 1 to x + n - 2, a side of n: size 3 at 5 gives 4 to
// 6. With size 65535 at 64 that run goes from 63 up past 65535 and on to 61, so column 62 and row
// 62 stay unset.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PointTest,
    ::testing::Values(
        PointCase{"UnitAround", 1, 1, 1, 1, {{0, 0}}},
        PointCase{"UnitCorner", 1, 1, 1, 2, {{0, 0}}},
        PointCase{"Around2", 10, 10, 2, 1, columnsOfRows(range(8, 10), range(8, 10))},
        PointCase{"Corner2", 10, 10, 2, 2, columnsOfRows(range(9, 10), range(9, 10))},
        PointCase{"AnyOtherLayoutIsCorner", 10, 10, 2, 0,
                  columnsOfRows(range(9, 10), range(9, 10))},
        PointCase{"Around3", 5, 7, 3, 1, columnsOfRows(range(2, 6), range(4, 8))},
        PointCase{"Corner3", 5, 7, 3, 7, columnsOfRows(range(4, 6), range(6, 8))},
        // Pixels left of or above the origin wrap to 65535 and are dropped.
        PointCase{"ClippedAtOrigin", 1, 1, 2, 1, columnsOfRows(range(0, 1), range(0, 1))},
        PointCase{"ZeroWrapsAndDrops", 0, 5, 1, 1, {}},
        // The extents admit x = width and the driver one column beyond the cleared area.
        PointCase{"AtWidthPasses", 128, 5, 1, 1, {{127, 4}}},
        PointCase{"EdgeCorner", 128, 128, 2, 2, columnsOfRows(range(127, 128), range(127, 128))},
        PointCase{"EdgeAround", 128, 128, 2, 1, columnsOfRows(range(126, 128), range(126, 128))},
        PointCase{"BeyondWidthDrawsNothingEvenIfItWouldReachBack", 129, 5, 3, 1, {}},
        PointCase{"BeyondHeightDrawsNothing", 5, 129, 3, 1, {}},
        PointCase{"SizeZeroAround", 10, 10, 0, 1, {}},
        PointCase{"SizeZeroCorner", 10, 10, 0, 2, {}},
        // The largest sides: 65535 pixels wrap once around the coordinate range.
        PointCase{"LargestAroundCoversThePanel", 64, 64, 32768, 1,
                  columnsOfRows(range(0, 128), range(0, 128))},
        PointCase{"LargestCornerWrapsInOrder", 64, 64, 65535, 2,
                  columnsOfRows(range(63, 128) + range(0, 61), range(63, 128) + range(0, 61))}),
    testsupport::CaseName{});

// ---- Lines ----

struct LineCase {
    const char* name;
    Coord x0, y0, x1, y1;
    // In drawing order; both these points and the ends above are offsets that the test moves to
    // (10, 20).
    Pixels plotted;  // relative to the origin of the test
};

class LineTest : public GuiPrimitives, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, WalksFromStartToEnd) {
    const LineCase& c = GetParam();
    constexpr int left = 10;
    constexpr int top = 20;
    // The sums are computed as int, hence the casts back to Coord.
    GUI_DrawLine(static_cast<Coord>(left + c.x0), static_cast<Coord>(top + c.y0),
                 static_cast<Coord>(left + c.x1), static_cast<Coord>(top + c.y1), BLUE, LINE_SOLID,
                 DOT_PIXEL_1X1);
    // Library point (10, 20) is pixel (9, 19), so the shift is the origin less one on each axis.
    EXPECT_EQ(positions(pointLog()), shifted(c.plotted, left - 1, top - 1));
}

// A reversed line is not its forward line read backwards: Flat passes through (1, 1) and (4, 2),
// FlatReversed through (1, 0) and (4, 1). Swapping the ends in the drawing code would therefore
// break these cases.
INSTANTIATE_TEST_SUITE_P(
    Walks, LineTest,
    ::testing::Values(
        LineCase{"Flat", 0, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}},
        LineCase{"FlatReversed", 5, 2, 0, 0, {{5, 2}, {4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        LineCase{"Steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        LineCase{"SteepReversed", 2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
        // y reaches its end first: the walk stops one column short.
        LineCase{"StopsWhenYIsDone", 0, 0, 4, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        LineCase{"SinglePoint", 3, 3, 3, 3, {{3, 3}}},
        LineCase{"Horizontal", 4, 0, 0, 0, {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        LineCase{"Vertical", 0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        LineCase{"Diagonal", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}}),
    testsupport::CaseName{});

// The count starts at the first point, so the third and sixth are white, on pixels 11 and 14. They
// are written in white rather than skipped, and the log still holds all seven points.
TEST_F(GuiPrimitives, DottedLineDrawsEveryThirdPointWhite) {
    GUI_DrawLine(10, 10, 16, 10, GREEN, LINE_DOTTED, DOT_PIXEL_1X1);
    const std::vector<Point> expected = {{9, 9, GREEN},  {10, 9, GREEN}, {11, 9, WHITE},
                                         {12, 9, GREEN}, {13, 9, GREEN}, {14, 9, WHITE},
                                         {15, 9, GREEN}};
    EXPECT_EQ(pointLog(), expected);
}

// Size 2 makes a 3 x 3 square around each point. The two squares share columns 9 and 10, and the
// log keeps both writes, 18 in all.
TEST_F(GuiPrimitives, LinePointsAreCentredSquaresOfItsSize) {
    GUI_DrawLine(10, 10, 11, 10, RED, LINE_SOLID, DOT_PIXEL_2X2);
    EXPECT_EQ(positions(pointLog()), columnsOfRows(range(8, 10), range(8, 10)) +
                                         columnsOfRows(range(9, 11), range(8, 10)));
}

// ---- Rectangles ----

// Rows of a filled rectangle, each a line from left to right.
Pixels rowsOf(int x0, int x1, int y0, int y1) {
    Pixels points;
    for (int y = y0; y <= y1; ++y) {
        // Both ends of both ranges are included, so a test that expects the last row to be missing
        // passes a smaller y1.
        for (int x = x0; x <= x1; ++x) {
            points.push_back({x, y});
        }
    }
    return points;
}

// Corners on rows 10 and 14 give rows 10 to 13 of 16 points each, 64 writes. Comparing positions
// in order also fixes that rows run downwards, each from left to right.
TEST_F(GuiPrimitives, FilledRectangleLeavesItsLastRowOut) {
    GUI_DrawRectangle(5, 10, 20, 14, RED, DRAW_FULL, DOT_PIXEL_1X1);
    EXPECT_EQ(positions(pointLog()), shifted(rowsOf(5, 20, 10, 13), -1, -1));
}

TEST_F(GuiPrimitives, AnyNonZeroFillFills) {
    GUI_DrawRectangle(5, 10, 20, 14, RED, static_cast<FillMode>(7), DOT_PIXEL_1X1);
    EXPECT_EQ(positions(pointLog()), shifted(rowsOf(5, 20, 10, 13), -1, -1));
}

// Follows from leaving the last row out: with top and bottom both 10, no row remains.
TEST_F(GuiPrimitives, FilledRectangleOfNoHeightDrawsNothing) {
    GUI_DrawRectangle(5, 10, 20, 10, RED, DRAW_FULL, DOT_PIXEL_1X1);
    EXPECT_TRUE(pointLog().empty());
}

TEST_F(GuiPrimitives, FilledRectangleOverTheTopRows) {
    // Rows 0 to 8 are filled; row 0 and column 0 wrap to 65535 and are dropped.
    GUI_DrawRectangle(0, 0, 128, 9, RED, DRAW_FULL, DOT_PIXEL_1X1);
    // Compared as sets, so only coverage counts here, not order or repeats. The lambda wraps the
    // pairs in points because written() takes those; their colour plays no part.
    EXPECT_EQ(written(pointLog()), written([] {
                  std::vector<Point> all;
                  for (auto [x, y] : rowsOf(0, 127, 0, 7)) {
                      all.push_back({x, y, RED});
                  }
                  return all;
              }()));
}

// Top and left edges both start at the top left corner, right and bottom edges both at the bottom
// right one. Each edge has 21 points and each corner belongs to two edges, so 84 points are logged
// with every corner written twice.
TEST_F(GuiPrimitives, EmptyRectangleDrawsTopLeftRightBottom) {
    GUI_DrawRectangle(20, 60, 40, 80, BLUE, DRAW_EMPTY, DOT_PIXEL_1X1);
    Pixels edges;
    for (int x = 20; x <= 40; ++x) {
        edges.push_back({x, 60});
    }
    for (int y = 60; y <= 80; ++y) {
        edges.push_back({20, y});
    }
    // Runs upwards, and the bottom edge below runs leftwards; ascending loops would give the same
    // picture but fail the ordered comparison.
    for (int y = 80; y >= 60; --y) {
        edges.push_back({40, y});
    }
    for (int x = 40; x >= 20; --x) {
        edges.push_back({x, 80});
    }
    const std::vector<Point> log = pointLog();
    EXPECT_EQ(positions(log), shifted(edges, -1, -1));
    // A close-up of the top left corner, pixel (19, 59): one blank row and column outside it, then
    // the start of both edges. The next line does the same for the bottom right corner at (39,
    // 79).
    EXPECT_EQ(picture(log, 18, 58, 4, 3, BLUE), picture(".... .### .#.."));
    EXPECT_EQ(picture(log, 37, 77, 4, 4, BLUE), picture("..#. ..#. ###. ...."));
}

struct CornerCase {
    const char* name;
    // Exchanges the two x values between the corners, as swapY does for y: with swapX alone the
    // call gets (25, 30) and (12, 41).
    bool swapX;
    bool swapY;
    FillMode fill;
};

class RectangleCorners : public GuiPrimitives, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(RectangleCorners, AnyPairOfOppositeCornersDrawsTheSame) {
    const CornerCase& c = GetParam();
    GUI_DrawRectangle(12, 30, 25, 41, RED, c.fill, DOT_PIXEL_2X2);
    const std::vector<Point> ascending = pointLog();
    // Without this the second log would begin with the first rectangle's points and could not
    // equal it.
    boardsim::clearLogs();
    GUI_DrawRectangle(c.swapX ? 25 : 12, c.swapY ? 41 : 30, c.swapX ? 12 : 25, c.swapY ? 30 : 41,
                      RED, c.fill, DOT_PIXEL_2X2);
    // Two empty logs would also compare equal, so the first one has to hold something.
    EXPECT_FALSE(ascending.empty());
    // Equality covers order and colour, so the corners must be sorted before drawing starts, not
    // merely cover the same area.
    EXPECT_EQ(pointLog(), ascending);
}

INSTANTIATE_TEST_SUITE_P(Orders, RectangleCorners,
                         ::testing::Values(CornerCase{"XReversedEmpty", true, false, DRAW_EMPTY},
                                           CornerCase{"YReversedEmpty", false, true, DRAW_EMPTY},
                                           CornerCase{"BothReversedEmpty", true, true, DRAW_EMPTY},
                                           CornerCase{"XReversedFull", true, false, DRAW_FULL},
                                           CornerCase{"YReversedFull", false, true, DRAW_FULL},
                                           CornerCase{"BothReversedFull", true, true, DRAW_FULL}),
                         testsupport::CaseName{});

// ---- Entry bounds: rejected shapes draw nothing, accepted ones are clipped ----

struct BoundsCase {
    const char* name;
    std::function<void()> draw;
    // Whether at least one pixel is expected; which pixels is left to the tests above.
    bool draws;
};

class EntryBounds : public GuiPrimitives, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(EntryBounds, RejectOrClip) {
    GetParam().draw();
    const std::vector<Point> log = pointLog();
    EXPECT_EQ(!log.empty(), GetParam().draws);
    for (const Point& p : log) {
        // 128 rather than 127, since the driver lets one column and row beyond the visible area
        // through. The decoder's coordinates are never negative, so only the upper end needs a
        // check.
        EXPECT_LE(p.x, 128);
        EXPECT_LE(p.y, 128);
    }
}

// Any point outside the extents rejects the whole shape, even if its other end lies inside, as
// with the rectangle from (129, 5) to (20, 20). A point on the limit is accepted and its overhang
// dropped: size 3 at x = 128 spans pixels 125 to 129, and 129 is not written. Circle centres have
// uneven limits: x = 128 draws, while y = 127 draws and y = 128 does not. The start at 65535
// stands for -1 in the unsigned coordinate and so counts as far beyond the width.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EntryBounds,
    ::testing::Values(
        BoundsCase{"LineEndAtWidth",
                   [] { GUI_DrawLine(100, 5, 128, 5, RED, LINE_SOLID, DOT_PIXEL_3X3); }, true},
        BoundsCase{"LineEndBeyondWidth",
                   [] { GUI_DrawLine(100, 5, 129, 5, RED, LINE_SOLID, DOT_PIXEL_1X1); }, false},
        BoundsCase{"LineStartBeyondHeight",
                   [] { GUI_DrawLine(5, 129, 5, 5, RED, LINE_SOLID, DOT_PIXEL_1X1); }, false},
        BoundsCase{"LineStartLeftOfOrigin",
                   [] { GUI_DrawLine(65535, 5, 5, 5, RED, LINE_SOLID, DOT_PIXEL_1X1); }, false},
        BoundsCase{"RectangleAtExtents",
                   [] { GUI_DrawRectangle(120, 120, 128, 128, RED, DRAW_EMPTY, DOT_PIXEL_4X4); },
                   true},
        BoundsCase{"RectangleEndBeyondHeight",
                   [] { GUI_DrawRectangle(5, 5, 20, 129, RED, DRAW_FULL, DOT_PIXEL_1X1); }, false},
        BoundsCase{"RectangleStartBeyondWidth",
                   [] { GUI_DrawRectangle(129, 5, 20, 20, RED, DRAW_EMPTY, DOT_PIXEL_1X1); },
                   false},
        BoundsCase{"CircleCentreAtWidthIsClipped",
                   [] { GUI_DrawCircle(128, 64, 10, RED, DRAW_EMPTY, DOT_PIXEL_2X2); }, true},
        BoundsCase{"CircleCentreBeyondWidth",
                   [] { GUI_DrawCircle(129, 64, 10, RED, DRAW_FULL, DOT_PIXEL_1X1); }, false},
        BoundsCase{"CircleCentreOnLastRow",
                   [] { GUI_DrawCircle(64, 127, 10, RED, DRAW_FULL, DOT_PIXEL_1X1); }, true},
        BoundsCase{"CircleCentreAtHeight",
                   [] { GUI_DrawCircle(64, 128, 10, RED, DRAW_FULL, DOT_PIXEL_1X1); }, false}),
    testsupport::CaseName{});

}  // namespace
}  // namespace guitest
