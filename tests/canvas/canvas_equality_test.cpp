// SPDX-License-Identifier: MIT
// Drawn into a canvas and flushed, every primitive leaves the panel's frame memory exactly as
// the direct path leaves it, in all eight scan ways (so also the glass, and also the column and
// row beyond the area that the panel driver still sends).
#include <array>
#include <functional>
#include <string>
#include <tuple>

#include "LCD_GUI.h"
#include "board.h"
#include "canvas_fixture.h"
#include "panel_bring_up.h"

namespace {

// Draws every case of a table twice, once straight onto a fresh panel and once into a canvas that
// is then flushed, and compares what the panel holds afterwards. Both passes begin with the same
// reset, scan way and background, so that the two results can be compared cell by cell. The direct
// result has to be copied out before the second pass starts, because that pass resets the board.
// The draw target is shared state: a canvas stays the target until GUI_DrawInto(nullptr).
struct DrawCase {
    const char* name;
    Rgb565 background;
    std::function<void()> draw;
};

// A 12 x 5 monochrome bitmap: 2 bytes a row, the low four bits of the second ignored.
constexpr std::array<uint8_t, 10> kBitmap = {0xF0, 0x3F, 0x81, 0x8F, 0xA5,
                                             0x50, 0x81, 0x80, 0xFF, 0xFF};

const DrawCase kCases[] = {
    {"Points", GREEN,
     [] {
         GUI_DrawPoint(1, 1, RED, DOT_PIXEL_1X1, DOT_FILL_AROUND);
         GUI_DrawPoint(10, 10, BLUE, DOT_PIXEL_2X2, DOT_FILL_AROUND);
         GUI_DrawPoint(20, 10, BLUE, DOT_PIXEL_2X2, DOT_FILL_RIGHTUP);
         GUI_DrawPoint(128, 128, BLACK, DOT_PIXEL_3X3, DOT_FILL_AROUND);
         GUI_DrawPoint(128, 60, YELLOW, DOT_PIXEL_4X4, DOT_FILL_RIGHTUP);
         GUI_DrawPoint(64, 128, ORANGE, DOT_PIXEL_4X4, DOT_FILL_AROUND);
         GUI_DrawPoint(0, 64, RED, DOT_PIXEL_1X1, DOT_FILL_AROUND);
         // Column 129 is past the 128 pixels of a row. The case demands no particular result, just
         // the same one on both paths.
         GUI_DrawPoint(129, 5, RED, DOT_PIXEL_4X4, DOT_FILL_AROUND);
         GUI_DrawPoint(40, 40, WHITE, DOT_PIXEL_3X3, DOT_FILL_AROUND);
     }},
    {"Lines", GREEN,
     [] {
         GUI_DrawLine(0, 10, 128, 10, RED, LINE_SOLID, DOT_PIXEL_2X2);
         GUI_DrawLine(0, 20, 128, 20, RED, LINE_DOTTED, DOT_PIXEL_1X1);
         GUI_DrawLine(5, 32, 0, 30, BLUE, LINE_SOLID, DOT_PIXEL_1X1);
         GUI_DrawLine(0, 40, 4, 43, BLUE, LINE_SOLID, DOT_PIXEL_1X1);
         GUI_DrawLine(128, 0, 0, 128, BLACK, LINE_SOLID, DOT_PIXEL_3X3);
         GUI_DrawLine(10, 128, 128, 50, YELLOW, LINE_DOTTED, DOT_PIXEL_2X2);
         GUI_DrawLine(60, 60, 60, 60, RED, LINE_SOLID, DOT_PIXEL_1X1);
     }},
    {"Rectangles", GREEN,
     [] {
         GUI_DrawRectangle(0, 0, 128, 9, BLUE, DRAW_FULL, DOT_PIXEL_1X1);
         GUI_DrawRectangle(20, 60, 40, 80, RED, DRAW_EMPTY, DOT_PIXEL_1X1);
         // Corners in descending order: 100 to 60 across and 120 to 90 down.
         GUI_DrawRectangle(100, 120, 60, 90, YELLOW, DRAW_FULL, DOT_PIXEL_1X1);
         GUI_DrawRectangle(1, 1, 128, 128, BLACK, DRAW_EMPTY, DOT_PIXEL_2X2);
         GUI_DrawRectangle(50, 50, 50, 50, RED, DRAW_FULL, DOT_PIXEL_1X1);
     }},
    {"Circles", GREEN,
     [] {
         GUI_DrawCircle(40, 85, 12, BLUE, DRAW_EMPTY, DOT_PIXEL_1X1);
         GUI_DrawCircle(15, 110, 10, ORANGE, DRAW_FULL, DOT_PIXEL_1X1);
         // Centre 128 with radius 20 spans columns 108 to 148, so about half the disc lies past
         // the right edge.
         GUI_DrawCircle(128, 64, 20, RED, DRAW_FULL, DOT_PIXEL_1X1);
         GUI_DrawCircle(64, 64, 30, BLACK, DRAW_EMPTY, DOT_PIXEL_2X2);
         GUI_DrawCircle(100, 20, 0, YELLOW, DRAW_EMPTY, DOT_PIXEL_1X1);
         GUI_DrawCircle(64, 128, 5, RED, DRAW_FULL, DOT_PIXEL_1X1);
     }},
    {"Characters", GREEN,
     [] {
         GUI_DisChar(0, 0, 'A', &Font24, WHITE, BLUE);
         GUI_DisChar(20, 0, 'g', &Font24, RED, YELLOW);
         GUI_DisChar(40, 0, 'Q', &Font20, BLACK, WHITE);
         GUI_DisChar(60, 0, '#', &Font16, BLUE, RED);
         GUI_DisChar(80, 0, '@', &Font12, WHITE, BLACK);
         GUI_DisChar(100, 0, '~', &Font8, YELLOW, BLUE);
         GUI_DisChar(127, 50, 'W', &Font24, RED, BLUE);
         // 0x7F comes right after '~', the last printable ASCII character, and from row 120 a
         // glyph 16 rows high runs past the bottom edge.
         GUI_DisChar(50, 120, 0x7F, &Font16, RED, BLUE);
     }},
    {"Strings", GREEN,
     [] {
         GUI_DisString_EN(0, 30, "Sixteen per line, then the next", &Font12, WHITE, BLUE);
         GUI_DisString_EN(10, 60, "Wrap & return", &Font24, BLUE, YELLOW);
         GUI_DisString_EN(120, 100, "Tall", &Font16, RED, WHITE);
         GUI_DisString_EN(0, 120, "no room below", &Font20, WHITE, BLACK);
     }},
    {"Numbers", GREEN,
     [] {
         GUI_DisNum(28, 55, 1234567890, &Font12, WHITE, BLUE);
         // The sign here and the zero below are special to code that peels digits off by division:
         // zero yields none.
         GUI_DisNum(0, 0, -42, &Font24, RED, WHITE);
         GUI_DisNum(100, 100, 0, &Font16, BLUE, YELLOW);
     }},
    {"Bitmaps", BLACK,
     [] {
         GUI_Disbitmap(1, 1, kBitmap.data(), 12, 5);
         GUI_Disbitmap(120, 126, kBitmap.data(), 12, 5);
         // Width 16 still takes two bytes a row, so five rows use exactly the ten bytes, and the
         // four bits ignored at width 12 now count.
         GUI_Disbitmap(60, 60, kBitmap.data(), 16, 5);
     }},
    {"DemoScreen", WHITE,
     [] {
         ::testing::internal::CaptureStdout();
         GUI_Show();
         ::testing::internal::GetCapturedStdout();
     }},
};

class SameAsDirect : public ::testing::TestWithParam<std::tuple<const DrawCase*, ScanWay>> {
  protected:
    // The draw target outlives a test, so it is cleared before a later test draws straight to the
    // panel.
    void TearDown() override {
        GUI_DrawInto(nullptr);
        boardsim::reset();
    }
    // The reset comes first so that nothing from an earlier pass survives in the frame memory. The
    // test later expects an empty byte log, so the bring-up must leave none of its own traffic
    // there.
    static void freshPanel(ScanWay way) {
        boardsim::reset();
        boardsim::configure(testsupport::quietSettings());
        testsupport::bringUpPanel(way);
    }
};

TEST_P(SameAsDirect, FrameMemoryAfterTheFlush) {
    const auto [drawCase, way] = GetParam();

    freshPanel(way);
    LCD_Clear(drawCase->background);
    drawCase->draw();
    const std::vector<boardsim::Rgb666> direct = canvastest::frameMemory();
    const boardsim::GlassImage directGlass = boardsim::glass();

    freshPanel(way);
    auto canvas = canvastest::newCanvas(drawCase->background);
    GUI_DrawInto(canvas.get());
    drawCase->draw();
    GUI_DrawInto(nullptr);
    EXPECT_TRUE(boardsim::byteLog().empty()) << "drawing into a canvas sends nothing";
    GUI_Flush(*canvas);

    // Comparing text makes a failure name the first wrong cell instead of dumping two memories of
    // 132 x 162 cells.
    EXPECT_EQ(canvastest::firstDifference(direct, canvastest::frameMemory()), "");
    EXPECT_TRUE(directGlass == boardsim::glass());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SameAsDirect,
                         ::testing::Combine(::testing::ValuesIn([] {
                                                std::vector<const DrawCase*> cases;
                                                for (const DrawCase& c : kCases) {
                                                    // The loop variable is a reference, so this is the
                                                    // address of the table entry itself, which lives as
                                                    // long as the program.
                                                    cases.push_back(&c);
                                                }
                                                return cases;
                                            }()),
                                            ::testing::Values(L2R_U2D, L2R_D2U, R2L_U2D, R2L_D2U,
                                                              U2D_L2R, U2D_R2L, D2U_L2R, D2U_R2L)),
                         [](const auto& row) {
                             // Test names may hold just letters, digits and underscores, so the
                             // scan way appears as its number.
                             return std::string(std::get<0>(row.param)->name) + "Way" +
                                    std::to_string(static_cast<unsigned>(std::get<1>(row.param)));
                         });

}  // namespace
