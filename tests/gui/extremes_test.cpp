// SPDX-License-Identifier: MIT
// Arguments at the ends of their ranges, and missing inputs: every call must come back soon,
// and what it draws is still what the arithmetic modulo 65536 gives.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LCD_GUI.h"
#include "case_name.h"
#include "gui_fixture.h"

namespace guitest {
namespace {

// What a call draws, beyond "it returns".
enum class Outcome {
    Nothing,          // not a single pixel
    WholePanelOnce,   // each of the 129 x 129 pixels the driver accepts, once
    CoversTheScreen,  // at least every pixel of the visible 128 x 128
    SomethingInside,  // at least one pixel
};

struct ExtremeCase {
    const char* name;
    std::function<void()> draw;
    Outcome outcome;
};

class Extremes : public GuiTest, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(Extremes, EndWithWhatTheyDraw) {
    GetParam().draw();
    const std::vector<Point> log = pointLog();
    switch (GetParam().outcome) {
        case Outcome::Nothing:
            EXPECT_TRUE(log.empty()) << log.size() << " pixels";
            break;
        case Outcome::WholePanelOnce:
            EXPECT_EQ(log.size(), 129u * 129u);
            EXPECT_EQ(written(log).size(), 129u * 129u);
            break;
        case Outcome::CoversTheScreen: {
            const auto lit = written(log);
            for (int x = 0; x < 128; ++x) {
                for (int y = 0; y < 128; ++y) {
                    ASSERT_TRUE(lit.contains({x, y})) << x << ", " << y;
                }
            }
            break;
        }
        case Outcome::SomethingInside:
            EXPECT_FALSE(log.empty());
            break;
    }
    // Nothing outside what the driver accepts.
    for (const Point& p : log) {
        ASSERT_TRUE(p.x >= 0 && p.x <= 128 && p.y >= 0 && p.y <= 128) << p.x << ", " << p.y;
    }
}

constexpr auto kHugeSize = static_cast<DotSize>(0xFFFFFFFF);

INSTANTIATE_TEST_SUITE_P(
    Arguments, Extremes,
    ::testing::Values(
        // Sides beyond 65535 pixels would only repeat pixels: they cover the panel once.
        ExtremeCase{"PointOfLargestSizeAround",
                    [] { GUI_DrawPoint(64, 64, RED, kHugeSize, DOT_FILL_AROUND); },
                    Outcome::WholePanelOnce},
        ExtremeCase{"PointOfLargestSizeCorner",
                    [] { GUI_DrawPoint(64, 64, RED, kHugeSize, DOT_FILL_RIGHTUP); },
                    Outcome::WholePanelOnce},
        ExtremeCase{"PointOfSide65536",
                    [] { GUI_DrawPoint(1, 1, RED, static_cast<DotSize>(65536), DOT_FILL_RIGHTUP); },
                    Outcome::WholePanelOnce},
        ExtremeCase{"PointAtTheEndOfTheRange",
                    [] { GUI_DrawPoint(65535, 65535, RED, kHugeSize, DOT_FILL_AROUND); },
                    Outcome::Nothing},
        ExtremeCase{"LineOfHugePoints",
                    [] { GUI_DrawLine(1, 1, 3, 1, RED, LINE_DOTTED, kHugeSize); },
                    Outcome::CoversTheScreen},
        ExtremeCase{"LineToTheEndOfTheRange",
                    [] { GUI_DrawLine(0, 0, 65535, 65535, RED, LINE_SOLID, DOT_PIXEL_1X1); },
                    Outcome::Nothing},
        ExtremeCase{"RectangleOverThePanel",
                    [] { GUI_DrawRectangle(128, 128, 0, 0, RED, DRAW_FULL, DOT_PIXEL_1X1); },
                    Outcome::SomethingInside},
        // The running values are signed 16-bit: from 32768 on, the radius starts negative.
        ExtremeCase{"CircleOfRadius32767",
                    [] { GUI_DrawCircle(64, 64, 32767, RED, DRAW_EMPTY, DOT_PIXEL_2X2); },
                    Outcome::Nothing},
        ExtremeCase{"DiscOfRadius32767",
                    [] { GUI_DrawCircle(64, 64, 32767, RED, DRAW_FULL, DOT_PIXEL_1X1); },
                    Outcome::CoversTheScreen},
        ExtremeCase{"DiscOfRadius16384",
                    [] { GUI_DrawCircle(0, 0, 16384, RED, DRAW_FULL, DOT_PIXEL_1X1); },
                    Outcome::CoversTheScreen},
        ExtremeCase{"CircleOfRadius32768",
                    [] { GUI_DrawCircle(64, 64, 32768, RED, DRAW_EMPTY, DOT_PIXEL_1X1); },
                    Outcome::Nothing},
        ExtremeCase{"DiscOfRadius65535",
                    [] { GUI_DrawCircle(64, 64, 65535, RED, DRAW_FULL, DOT_PIXEL_1X1); },
                    Outcome::Nothing},
        ExtremeCase{"CircleOfHugePoints",
                    [] { GUI_DrawCircle(64, 64, 1, RED, DRAW_EMPTY, kHugeSize); },
                    Outcome::CoversTheScreen},
        // Every character starts a new line and the string keeps returning to its start.
        ExtremeCase{"StringWrappingAtEveryCharacter",
                    [] {
                        const std::string text(300, 'W');
                        GUI_DisString_EN(120, 0, text.c_str(), &Font24, RED, BLUE);
                    },
                    Outcome::SomethingInside},
        ExtremeCase{"StringAtTheEndOfTheRange",
                    [] { GUI_DisString_EN(65535, 65535, "W", &Font24, RED, BLUE); },
                    Outcome::Nothing},
        // Missing fonts, texts and bitmaps draw nothing; a font without a table blank cells.
        ExtremeCase{"NoFont", [] { GUI_DisChar(5, 5, 'A', nullptr, RED, BLUE); }, Outcome::Nothing},
        ExtremeCase{"NoText", [] { GUI_DisString_EN(5, 5, nullptr, &Font8, RED, BLUE); },
                    Outcome::Nothing},
        ExtremeCase{"NoFontForText", [] { GUI_DisString_EN(5, 5, "A", nullptr, RED, BLUE); },
                    Outcome::Nothing},
        ExtremeCase{"NoFontForNumber", [] { GUI_DisNum(5, 5, 42, nullptr, RED, BLUE); },
                    Outcome::Nothing},
        ExtremeCase{"NoBitmap", [] { GUI_Disbitmap(5, 5, nullptr, 8, 8); }, Outcome::Nothing},
        ExtremeCase{"FontWithoutTable",
                    [] {
                        const FontDesc empty{nullptr, 3, 5};
                        GUI_DisChar(5, 5, 'A', &empty, RED, BLUE);
                    },
                    Outcome::SomethingInside},
        ExtremeCase{"CharacterInTheCorner", [] { GUI_DisChar(127, 127, 'W', &Font24, RED, BLUE); },
                    Outcome::SomethingInside}),
    testsupport::CaseName{});

}  // namespace
}  // namespace guitest
