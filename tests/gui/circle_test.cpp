// Circles, outlined and filled, as the pixels the panel receives.
#include <map>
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

// A disc covers, on every row, exactly the span between its outline's two sides.
class DiscInsideOutline : public GuiCircle, public ::testing::WithParamInterface<Coord> {};

TEST_P(DiscInsideOutline, FillsEveryRowBetweenTheOutline) {
    const Coord r = GetParam();
    GUI_DrawCircle(64, 64, r, RED, DRAW_EMPTY, DOT_PIXEL_1X1);
    std::map<int, std::pair<int, int>> spans;  // row -> leftmost, rightmost
    for (auto [x, y] : written(pointLog())) {
        auto [it, fresh] = spans.try_emplace(y, x, x);
        it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
    }
    std::set<std::pair<int, int>> inside;
    for (auto [y, span] : spans) {
        for (int x = span.first; x <= span.second; ++x) {
            inside.insert({x, y});
        }
    }
    boardsim::clearLogs();
    GUI_DrawCircle(64, 64, r, RED, DRAW_FULL, DOT_PIXEL_1X1);
    EXPECT_EQ(written(pointLog()), inside);
}

INSTANTIATE_TEST_SUITE_P(Radii, DiscInsideOutline, ::testing::Values(3, 7, 20, 63));

}  // namespace
}  // namespace guitest
