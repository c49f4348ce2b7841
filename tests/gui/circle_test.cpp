// SPDX-License-Identifier: MIT
// Circles, outlined and filled, as the pixels the panel receives.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LCD_GUI.h"
#include "board.h"
#include "case_name.h"
#include "gui_fixture.h"

namespace guitest {
namespace {

class GuiCircle : public GuiTest {};

// Centre (10, 10) lands on pixel (9, 9), the middle of the pictures below.
struct CircleCase {
    const char* name;
    Coord radius;
    FillMode fill;
    DotSize size;
    const char* art;  // 5 x 5 pixels from (7, 7)
};

class CircleShape : public GuiCircle, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(CircleShape, LightsItsPixels) {
    const CircleCase& c = GetParam();
    GUI_DrawCircle(10, 10, c.radius, RED, c.fill, c.size);
    EXPECT_EQ(picture(pointLog(), 7, 7, 5, 5, RED), picture(c.art));
}

INSTANTIATE_TEST_SUITE_P(
    Radii, CircleShape,
    ::testing::Values(
        CircleCase{"Radius0", 0, DRAW_EMPTY, DOT_PIXEL_1X1, "..... ..... ..#.. ..... ....."},
        CircleCase{"Radius1", 1, DRAW_EMPTY, DOT_PIXEL_1X1, "..... ..#.. .#.#. ..#.. ....."},
        CircleCase{"Radius2", 2, DRAW_EMPTY, DOT_PIXEL_1X1, ".###. #...# #...# #...# .###."},
        // Any fill value but 1 draws the outline.
        CircleCase{"Radius2FillTwoIsOutline", 2, static_cast<FillMode>(2), DOT_PIXEL_1X1,
                   ".###. #...# #...# #...# .###."},
        CircleCase{"Radius0Size2", 0, DRAW_EMPTY, DOT_PIXEL_2X2, "..... .###. .###. .###. ....."},
        CircleCase{"Disc0", 0, DRAW_FULL, DOT_PIXEL_1X1, "..... ..... ..#.. ..... ....."},
        CircleCase{"Disc1", 1, DRAW_FULL, DOT_PIXEL_1X1, "..... ..#.. .###. ..#.. ....."},
        CircleCase{"Disc2", 2, DRAW_FULL, DOT_PIXEL_1X1, ".###. ##### ##### ##### .###."},
        // A disc ignores the size.
        CircleCase{"Disc1IgnoresSize", 1, DRAW_FULL, DOT_PIXEL_3X3,
                   "..... ..#.. .###. ..#.. ....."}),
    testsupport::CaseName{});

std::vector<Point> around(int cx, int cy, const std::vector<std::pair<int, int>>& offsets) {
    std::vector<Point> points;
    for (auto [dx, dy] : offsets) {
        points.push_back({cx + dx, cy + dy, RED});
    }
    return points;
}

// Eight points per step of a: (a, b), (-a, b), (-b, a), (-b, -a), (-a, -b), (a, -b), (b, -a),
// (b, a) around the centre; here a = 0 and then 1, with b = 2.
TEST_F(GuiCircle, OutlineDrawsEightPointsPerStepInOrder) {
    GUI_DrawCircle(10, 10, 2, RED, DRAW_EMPTY, DOT_PIXEL_1X1);
    const std::vector<std::pair<int, int>> offsets = {
        {0, 2}, {0, 2},  {-2, 0}, {-2, 0},  {0, -2},  {0, -2}, {2, 0},  {2, 0},
        {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {2, 1}};
    EXPECT_EQ(pointLog(), around(9, 9, offsets));
}

// The same eight points for every k from a to b, with k in place of b: here a = 0, k = 0 and 1.
TEST_F(GuiCircle, DiscDrawsEightPointsPerRunStepInOrder) {
    GUI_DrawCircle(10, 10, 1, RED, DRAW_FULL, DOT_PIXEL_1X1);
    const std::vector<std::pair<int, int>> offsets = {
        {0, 0}, {0, 0}, {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0}, {0, 0},
        {0, 1}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {1, 0}};
    EXPECT_EQ(pointLog(), around(9, 9, offsets));
}

// The outline's first octant worked out on its own: for each a from 0 while a <= b, b stays
// when the next column's two candidates (a + 1, b) and (a + 1, b - 1) lie inside the circle
// on balance, ((a + 1)^2 + b^2 - r^2) + ((a + 1)^2 + (b - 1)^2 - r^2) < 0, and goes down by
// one otherwise. The drawing keeps that sum as a running value; here it is evaluated afresh.
std::vector<std::pair<int, int>> firstOctant(int r) {
    std::vector<std::pair<int, int>> steps;
    for (int a = 0, b = r; a <= b; ++a) {
        steps.push_back({a, b});
        const int next = a + 1;
        if ((next * next + b * b - r * r) + (next * next + (b - 1) * (b - 1) - r * r) >= 0) {
            --b;
        }
    }
    return steps;
}

TEST(CircleReference, RadiusSixByHand) {
    EXPECT_EQ(firstOctant(6),
              (std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}, {3, 5}, {4, 4}}));
}

// The eight mirror images of the first octant around pixel (cx, cy).
std::set<std::pair<int, int>> outline(int cx, int cy, int r) {
    std::set<std::pair<int, int>> pixels;
    for (auto [a, b] : firstOctant(r)) {
        for (auto [dx, dy] : {std::pair{a, b}, {b, a}}) {
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    pixels.insert({cx + sx * dx, cy + sy * dy});
                }
            }
        }
    }
    return pixels;
}

// Every row filled between the outline's leftmost and rightmost pixel on it.
std::set<std::pair<int, int>> filledBetween(const std::set<std::pair<int, int>>& outline) {
    std::map<int, std::pair<int, int>> spans;  // row -> leftmost, rightmost
    for (auto [x, y] : outline) {
        auto [it, fresh] = spans.try_emplace(y, x, x);
        it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
    }
    std::set<std::pair<int, int>> pixels;
    for (auto [y, span] : spans) {
        for (int x = span.first; x <= span.second; ++x) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

// A disc covers, on every row, exactly the span between its outline's two sides.
class DiscInsideOutline : public GuiCircle, public ::testing::WithParamInterface<Coord> {};

TEST_P(DiscInsideOutline, FillsEveryRowBetweenTheOutline) {
    const Coord r = GetParam();
    GUI_DrawCircle(64, 64, r, RED, DRAW_EMPTY, DOT_PIXEL_1X1);
    const std::set<std::pair<int, int>> inside = filledBetween(written(pointLog()));
    boardsim::clearLogs();
    GUI_DrawCircle(64, 64, r, RED, DRAW_FULL, DOT_PIXEL_1X1);
    EXPECT_EQ(written(pointLog()), inside);
}

INSTANTIATE_TEST_SUITE_P(Radii, DiscInsideOutline, ::testing::Values(3, 7, 20, 63));

// Outlines and discs of radii whose steps cross 45 degrees in different ways, against the
// octant worked out above.
class CircleAgainstReference : public GuiCircle, public ::testing::WithParamInterface<int> {};

TEST_P(CircleAgainstReference, OutlineAndDiscMatch) {
    const int r = GetParam();
    const std::set<std::pair<int, int>> expected = outline(63, 63, r);
    GUI_DrawCircle(64, 64, static_cast<Coord>(r), RED, DRAW_EMPTY, DOT_PIXEL_1X1);
    EXPECT_EQ(written(pointLog()), expected);

    boardsim::clearLogs();
    GUI_DrawCircle(64, 64, static_cast<Coord>(r), RED, DRAW_FULL, DOT_PIXEL_1X1);
    EXPECT_EQ(written(pointLog()), filledBetween(expected));
}

INSTANTIATE_TEST_SUITE_P(Radii, CircleAgainstReference,
                         ::testing::Values(3, 4, 5, 6, 8, 9, 11, 13, 17, 20, 31, 45, 63));

}  // namespace
}  // namespace guitest
