// SPDX-License-Identifier: MIT
// Characters, strings, numbers and bitmaps as the pixels the panel receives.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "LCD_GUI.h"
#include "board.h"
#include "case_name.h"
#include "gui_fixture.h"
#include "test_fonts.h"

namespace guitest {
namespace {

class GuiText : public GuiTest {};

// ---- Characters ----

// The cell is drawn at (20, 30), so its pixels start at (19, 29); each picture has one pixel
// of margin around the cell.
struct CharCase {
    const char* name;
    uint8_t ch;
    const FontDesc* font;
    Rgb565 background;
    const char* art;  // '#' foreground, 'o' background, '.' untouched
};

class CharCell : public GuiText, public ::testing::WithParamInterface<CharCase> {};

TEST_P(CharCell, DrawsItsGlyph) {
    const CharCase& c = GetParam();
    GUI_DisChar(20, 30, c.ch, c.font, c.background, BLUE);
    EXPECT_EQ(picture(pointLog(), 18, 28, c.font->width + 2, c.font->height + 2, BLUE),
              picture(c.art));
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, CharCell,
    ::testing::Values(
        CharCase{"WideTransparent", 'A', &kWide, WHITE,
                 "................... .#......##......##. "
                 "..######..######... .........#.......#. ..................."},
        CharCase{"WidePainted", 'A', &kWide, RED,
                 "................... .#oooooo##oooooo##. "
                 ".o######oo######oo. .oooooooo#ooooooo#. ..................."},
        CharCase{"TinyTransparent", 'A', &kTiny, WHITE,
                 "..... ..#.. .#.#. .###. .#.#. .#.#. ....."},
        CharCase{"TinyPainted", 'A', &kTiny, RED, "..... .o#o. .#o#. .###. .#o#. .#o#. ....."},
        CharCase{"LastGlyph", '~', &kTiny, RED, "..... .oo#. .##o. .ooo. .ooo. .ooo. ....."},
        CharCase{"SpacePainted", ' ', &kTiny, RED, "..... .ooo. .ooo. .ooo. .ooo. .ooo. ....."},
        CharCase{"SpaceTransparent", ' ', &kTiny, WHITE,
                 "..... ..... ..... ..... ..... ..... ....."},
        // Bytes without a glyph give a blank cell and never read the table.
        CharCase{"DeletePainted", 0x7F, &kTiny, RED, "..... .ooo. .ooo. .ooo. .ooo. .ooo. ....."},
        CharCase{"ControlPainted", 0x1F, &kTiny, RED, "..... .ooo. .ooo. .ooo. .ooo. .ooo. ....."},
        CharCase{"NulPainted", 0x00, &kTiny, RED, "..... .ooo. .ooo. .ooo. .ooo. .ooo. ....."},
        CharCase{"HighBytePainted", 0xFF, &kWide, RED,
                 "................... .ooooooooooooooooo. "
                 ".ooooooooooooooooo. .ooooooooooooooooo. ..................."},
        CharCase{"HighByteTransparent", 0x80, &kTiny, WHITE,
                 "..... ..... ..... ..... ..... ..... ....."}),
    testsupport::CaseName{});

struct ClipCase {
    const char* name;
    Coord x, y;
    const char* art;  // 5 x 7 pixels from (124, 122)
};

class CharClip : public GuiText, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(CharClip, StartsOnThePanelOrNotAtAll) {
    const ClipCase& c = GetParam();
    GUI_DisChar(c.x, c.y, 'A', &kTiny, RED, BLUE);
    EXPECT_EQ(picture(pointLog(), 124, 122, 5, 7, BLUE), picture(c.art));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CharClip,
    ::testing::Values(
        ClipCase{"FitsAtTheCorner", 126, 124, "..... .o#o. .#o#. .###. .#o#. .#o#. ....."},
        // Points beyond width and height are dropped one by one.
        ClipCase{"LastColumnAndRow", 127, 127, "..... ..... ..... ..... ..o#. ..#o. ....."},
        ClipCase{"AtWidth", 128, 124, "..... ..... ..... ..... ..... ..... ....."},
        ClipCase{"AtHeight", 124, 128, "..... ..... ..... ..... ..... ..... ....."}),
    testsupport::CaseName{});

// ---- Strings ----

// Where each character's cell went, from a log of painted cells: every cell must be complete,
// written row by row, and the cells follow each other in the order of the text.
std::vector<std::pair<int, int>> cellOrigins(const std::vector<Point>& log, const FontDesc& font) {
    const std::size_t cell = std::size_t{font.width} * font.height;
    std::vector<std::pair<int, int>> origins;
    EXPECT_EQ(log.size() % cell, 0u) << "a cell is incomplete";
    for (std::size_t start = 0; start + cell <= log.size(); start += cell) {
        const int x = log[start].x;
        const int y = log[start].y;
        for (std::size_t i = 0; i < cell; ++i) {
            EXPECT_EQ(log[start + i].x, x + static_cast<int>(i % font.width));
            EXPECT_EQ(log[start + i].y, y + static_cast<int>(i / font.width));
        }
        origins.push_back({x + 1, y + 1});  // pixel (x, y) is the point (x + 1, y + 1)
    }
    return origins;
}

using Origins = std::vector<std::pair<int, int>>;

// count cells at x = first, first + step, ... on row y.
Origins cellRow(int first, int step, int count, int y) {
    Origins origins;
    for (int i = 0; i < count; ++i) {
        origins.push_back({first + i * step, y});
    }
    return origins;
}
Origins cellColumn(int x, int first, int step, int count) {
    Origins origins;
    for (int i = 0; i < count; ++i) {
        origins.push_back({x, first + i * step});
    }
    return origins;
}
Origins operator+(Origins a, const Origins& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct StringCase {
    const char* name;
    Coord x, y;
    std::string text;
    const FontDesc* font;
    Origins cells;
};

class StringLayout : public GuiText, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringLayout, PlacesItsCells) {
    const StringCase& c = GetParam();
    // A painted background writes every point of every cell, whatever the glyphs look like.
    GUI_DisString_EN(c.x, c.y, c.text.c_str(), c.font, RED, BLUE);
    EXPECT_EQ(cellOrigins(pointLog(), *c.font), c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StringLayout,
    ::testing::Values(
        // Pitch is the cell width plus one blank column.
        StringCase{"KeyLabel", 98, 43, "K1", &Font16, {{98, 43}, {110, 43}}},
        StringCase{"SixteenPerLine", 1, 10, std::string(17, 'x'), &Font12,
                   cellRow(1, 8, 16, 10) + Origins{{1, 22}}},
        // The third line would end below the bottom: back to the start point.
        StringCase{"ReturnsToItsStart", 1, 100, std::string(33, 'x'), &Font12,
                   cellRow(1, 8, 16, 100) + cellRow(1, 8, 16, 112) + Origins{{1, 100}}},
        StringCase{"FirstLineDoesNotFit", 10, 124, "AAA", &kTiny, cellColumn(10, 124, 0, 3)},
        // No room for one cell on a line: every character starts a new line, the first too.
        StringCase{"NoRoomForOneCell", 126, 10, std::string(25, 'A'), &kTiny,
                   cellColumn(126, 15, 5, 22) + cellColumn(126, 10, 5, 3)},
        StringCase{"WideCells", 5, 5, "AAAAAAAA", &kWide,
                   cellRow(5, 18, 6, 5) + cellRow(5, 18, 2, 8)},
        StringCase{"Empty", 10, 10, "", &kTiny, {}},
        StringCase{"StartAtWidth", 128, 10, "A", &kTiny, {}},
        StringCase{"StartAtHeight", 10, 128, "A", &kTiny, {}}),
    testsupport::CaseName{});

TEST_F(GuiText, StringLeavesTheGapColumnAlone) {
    GUI_DisString_EN(10, 10, "AA", &kTiny, RED, BLUE);
    EXPECT_EQ(picture(pointLog(), 8, 9, 9, 5, BLUE), picture(".o#o.o#o. .#o#.#o#. .###.###. "
                                                             ".#o#.#o#. .#o#.#o#."));
}

// ---- Numbers ----

struct NumberCase {
    const char* name;
    int32_t number;
    const char* text;
};

class NumberText : public GuiText, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberText, DrawsLikeItsDecimalString) {
    const NumberCase& c = GetParam();
    GUI_DisNum(28, 55, c.number, &Font8, WHITE, BLUE);
    const std::vector<Point> number = pointLog();
    boardsim::clearLogs();
    GUI_DisString_EN(28, 55, c.text, &Font8, WHITE, BLUE);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number, pointLog());
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberText,
    ::testing::Values(NumberCase{"TenDigits", 1234567890, "1234567890"}, NumberCase{"Zero", 0, "0"},
                      NumberCase{"Seven", 7, "7"}, NumberCase{"InnerZeros", 1000200, "1000200"},
                      NumberCase{"Negative", -42, "-42"},
                      NumberCase{"Largest", std::numeric_limits<int32_t>::max(), "2147483647"},
                      NumberCase{"Smallest", std::numeric_limits<int32_t>::min(), "-2147483648"}),
    testsupport::CaseName{});

TEST_F(GuiText, NumberPlacesItsDigitsAtThePitchOfItsFont) {
    GUI_DisNum(28, 55, 1234567890, &Font12, RED, BLUE);
    EXPECT_EQ(cellOrigins(pointLog(), Font12), cellRow(28, 8, 10, 55));
}

TEST_F(GuiText, NumberStartingAtWidthDrawsNothing) {
    GUI_DisNum(128, 55, 5, &Font12, RED, BLUE);
    EXPECT_TRUE(pointLog().empty());
}

// ---- Bitmaps ----

// 12 columns in two bytes per row; the low four bits of each second byte are not part of it.
constexpr std::array<uint8_t, 6> kBitmap12 = {0xFF, 0xFF, 0x80, 0x1F, 0x55, 0x5F};

struct BitmapCase {
    const char* name;
    Coord x, y;
    const char* art;  // 14 x 5 pixels from (0, 8)
};

class Bitmap : public GuiText, public ::testing::WithParamInterface<BitmapCase> {};

TEST_P(Bitmap, DrawsItsSetBitsInWhite) {
    const BitmapCase& c = GetParam();
    GUI_Disbitmap(c.x, c.y, kBitmap12.data(), 12, 3);
    EXPECT_EQ(picture(pointLog(), 0, 8, 14, 5, WHITE), picture(c.art));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, Bitmap,
    ::testing::Values(BitmapCase{"Inside", 2, 10,
                                 ".............. .############. "
                                 ".#..........#. ..#.#.#.#.#.#. .............."},
                      // No entry test: columns 0 and below are dropped
                      // point by point, and the left ones wrap to 65535.
                      BitmapCase{"LeftEdgeWraps", 65530, 10,
                                 ".............. #####......... "
                                 "....#......... #.#.#......... .............."}),
    testsupport::CaseName{});

}  // namespace
}  // namespace guitest
