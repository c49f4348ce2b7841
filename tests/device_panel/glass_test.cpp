// SPDX-License-Identifier: MIT
// What the glass shows after the driver's operations: colours, placement per scan way, the
// colour filter, and a panel that was never brought up.
#include <set>
#include <utility>

#include "case_name.h"
#include "glass.h"
#include "wire_fixture.h"

namespace {

using boardsim::GlassImage;
using boardsim::kGlassHeight;
using boardsim::kGlassWidth;
using boardsim::Rgb888;
using wire::WireTest;

using GlassTest = WireTest;

// kRed and kBlue mirror each other, with full scale in the first or the last channel, so the BGR
// test can expect one where the other was sent.
constexpr Rgb888 kWhite{255, 255, 255};
constexpr Rgb888 kRed{255, 0, 0};
constexpr Rgb888 kBlue{0, 0, 255};

// Every glass pixel that differs from background, as "(u, v)" with its colour, so a failure
// names the pixels.
std::set<std::pair<unsigned, unsigned>> differing(const GlassImage& image, Rgb888 background) {
    // An ordered set makes the result independent of scan order, so it compares directly with a
    // hand-written list of pixels.
    std::set<std::pair<unsigned, unsigned>> found;
    for (unsigned v = 0; v < kGlassHeight; ++v) {
        for (unsigned u = 0; u < kGlassWidth; ++u) {
            if (!(image.at(u, v) == background)) {
                found.insert({u, v});
            }
        }
    }
    return found;
}

// An empty set of differences means all pixels match; a single odd pixel makes this false.
bool filledWith(const GlassImage& image, Rgb888 colour) {
    return differing(image, colour).empty();
}

struct ColourCase {
    Rgb565 colour;
    Rgb888 shown;
};

class ClearColourTest : public WireTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ClearColourTest, EveryGlassPixelShowsTheColour) {
    bringUp(SCAN_DIR_DFT);
    LCD_Clear(GetParam().colour);
    const GlassImage image = boardsim::glass();
    EXPECT_TRUE(filledWith(image, GetParam().shown))
        << differing(image, GetParam().shown).size() << " pixels differ";
}

// ORANGE checks the in-between levels. Its 130 and 57 are what a six-bit green of 32 and a
// five-bit blue of 7 become when their top bits are repeated below: 32 * 4 + 2 = 130 and 7 * 8 + 1
// = 57.
INSTANTIATE_TEST_SUITE_P(Colours, ClearColourTest,
                         ::testing::Values(ColourCase{WHITE, kWhite}, ColourCase{BLACK, {0, 0, 0}},
                                           ColourCase{RED, kRed}, ColourCase{BLUE, kBlue},
                                           ColourCase{ORANGE, {255, 130, 57}}));

struct PlacementCase {
    const char* name;
    ScanWay way;
    Coord x0, y0, x1, y1;  // rectangle, ends exclusive
    // Expected pixels in glass coordinates. Way 5 keeps (x, y); way 4 gives (x, 127 - y), so (10,
    // 20) lands on (10, 107).
    std::set<std::pair<unsigned, unsigned>> glass;
};

class PlacementTest : public WireTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, LandsWhereTheBoardShowsIt) {
    const PlacementCase& c = GetParam();
    bringUp(c.way);
    LCD_Clear(WHITE);
    // A one-by-one rectangle goes through the point call and a larger one through the area call,
    // so the same table covers both.
    if (c.x1 == c.x0 + 1 && c.y1 == c.y0 + 1) {
        LCD_SetPointlColor(c.x0, c.y0, RED);
    } else {
        LCD_SetArealColor(c.x0, c.y0, c.x1, c.y1, RED);
    }
    const GlassImage image = boardsim::glass();
    // Comparing whole sets catches stray pixels as well as missing ones.
    EXPECT_EQ(differing(image, kWhite), c.glass);
    // The set tells only that these pixels are not white, so their colour needs its own check.
    for (const auto& [u, v] : c.glass) {
        EXPECT_EQ(image.at(u, v), kRed) << u << ", " << v;
    }
}

// Way 5 reads upright; way 4 turns rows upside down.
INSTANTIATE_TEST_SUITE_P(
    Ways, PlacementTest,
    ::testing::Values(
        PlacementCase{"PointWay5", U2D_R2L, 10, 20, 11, 21, {{10, 20}}},
        PlacementCase{"CornerWay5", U2D_R2L, 127, 0, 128, 1, {{127, 0}}},
        PlacementCase{"PointWay4", U2D_L2R, 10, 20, 11, 21, {{10, 107}}},
        PlacementCase{"CornerWay4", U2D_L2R, 0, 0, 1, 1, {{0, 127}}},
        PlacementCase{
            "RectangleWay5", U2D_R2L, 2, 3, 5, 5, {{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}},
        PlacementCase{"RectangleWay4",
                      U2D_L2R,
                      2,
                      3,
                      5,
                      5,
                      {{2, 124}, {3, 124}, {4, 124}, {2, 123}, {3, 123}, {4, 123}}}),
    testsupport::CaseName{});

TEST_F(GlassTest, WithoutTheBgrBitRedAndBlueSwap) {
    bringUp(SCAN_DIR_DFT);
    // Bring-up sent 0x68 for this way. Clearing bit 0x08 gives 0x60, so the placement bits stay
    // and just the colour order changes.
    LCD_WriteReg(0x36);
    LCD_WriteData_8Bit(0x60);  // way 5 without the BGR bit
    LCD_Clear(RED);
    EXPECT_TRUE(filledWith(boardsim::glass(), kBlue));
    LCD_Clear(BLUE);
    EXPECT_TRUE(filledWith(boardsim::glass(), kRed));
}

TEST_F(GlassTest, APanelNeverBroughtUpShowsAWhitePage) {
    ASSERT_EQ(startDevice(), 0);
    // A dark backlight would make the glass black, so it must be on before the white page means
    // anything.
    ASSERT_TRUE(boardsim::backlightOn());
    EXPECT_TRUE(filledWith(boardsim::glass(), kWhite));
}

TEST_F(GlassTest, TheBacklightIsOffUntilItsLineIsDrivenHigh) {
    EXPECT_TRUE(filledWith(boardsim::glass(), {0, 0, 0}));
    ASSERT_EQ(startDevice(), 0);
    LCD_Init(SCAN_DIR_DFT);
    LCD_Clear(WHITE);
    // The panel was just cleared to white, so black here comes from the backlight line alone.
    DEV_Digital_Write(PIN_BACKLIGHT, 0);
    EXPECT_TRUE(filledWith(boardsim::glass(), {0, 0, 0}));
}

}  // namespace
