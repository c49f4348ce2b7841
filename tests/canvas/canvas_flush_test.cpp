// SPDX-License-Identifier: MIT
// What a flush sends: one window and one run of pixel bytes per changed rectangle, nothing for
// an unchanged canvas, and the glass equal to the canvas after every flush.
#include <random>
#include <string>
#include <vector>

#include "LCD_GUI.h"
#include "board.h"
#include "board_fixture.h"
#include "canvas_fixture.h"
#include "panel_bring_up.h"
#include "panel_log.h"

namespace {

using canvastest::sentWindows;
using testsupport::widen;

// Checks what GUI_Flush sends against the canvas's own contents and list of changes. The tests
// draw into a canvas, flush it, then rebuild the windows from the board's logs and compare the
// glass pixel by pixel. Most of this depends on order: the logs are cleared after any set-up
// traffic and before the flush under test, and the draw target goes back to the panel once drawing
// is done.
class Flush : public testsupport::BoardTest {
  protected:
    void TearDown() override {
        GUI_DrawInto(nullptr);
        BoardTest::TearDown();
    }
    // A canvas the panel already shows: flushed once, logs cleared.
    std::unique_ptr<Canvas> shownCanvas() {
        auto canvas = canvastest::newCanvas();
        // A new canvas counts as changed all over, so without this flush the first change in a
        // test would be lost in a full window.
        GUI_Flush(*canvas);
        boardsim::clearLogs();
        return canvas;
    }
    // In the board's upright scan way the glass shows panel pixel (x, y) at (x, y).
    static void expectGlassShows(const Canvas& canvas) {
        const boardsim::GlassImage glass = boardsim::glass();
        for (Coord v = 0; v < Canvas::kHeight; ++v) {
            for (Coord u = 0; u < Canvas::kWidth; ++u) {
                // The glass holds 18-bit colours, so the 16-bit canvas colour is widened first. A
                // failed ASSERT leaves just this helper, and the calling test runs on.
                ASSERT_EQ(glass.at(u, v), widen(canvas.at(u, v))) << "glass " << u << ", " << v;
            }
        }
    }
};

TEST_F(Flush, FreshCanvasIsOneFullWindowInOneTransferThenNothing) {
    auto canvas = canvastest::newCanvas(0x1234);
    const FlushReport report = GUI_Flush(*canvas);

    EXPECT_EQ(report.windows, 1u);
    EXPECT_EQ(report.pixelBytes, 32768u);
    const std::vector<testsupport::PanelCommand> commands = testsupport::panelCommands();
    ASSERT_EQ(commands.size(), 3u);
    // The window covers pixels 0 to 127 both ways. Offset 1 makes the columns 1 to 128 (0x80), and
    // offset 2 makes the rows 2 to 129 (0x81).
    EXPECT_EQ(commands[0].data, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x80}));
    EXPECT_EQ(commands[1].data, (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x81}));
    EXPECT_EQ(commands[2].command, 0x2C);
    EXPECT_EQ(testsupport::pixelsWritten(commands), std::vector<Rgb565>(128 * 128, 0x1234));
    // The window's eleven bytes one by one, the pixels in one call.
    EXPECT_EQ(canvastest::transferCalls(), 12u);
    expectGlassShows(*canvas);

    boardsim::clearLogs();
    const FlushReport again = GUI_Flush(*canvas);
    EXPECT_EQ(again.windows, 0u);
    EXPECT_TRUE(boardsim::byteLog().empty());
    EXPECT_TRUE(boardsim::callLog().empty()) << "not even the data/command line";
}

// Changes to a canvas the panel shows, and the windows the flush sends for them.
struct ChangeCase {
    std::string name;
    // A plain function pointer, so the lambdas can't capture. They change the canvas they are
    // given or use the GUI functions, for which the test makes that canvas the draw target.
    void (*change)(Canvas&);
    // In the order the flush sends them; empty when it should send nothing.
    std::vector<CanvasRect> windows;
};

class Changes : public Flush, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(Changes, AreSentAsPlannedWindows) {
    auto canvas = shownCanvas();
    GUI_DrawInto(canvas.get());
    GetParam().change(*canvas);
    GUI_DrawInto(nullptr);
    const FlushReport report = GUI_Flush(*canvas);

    const std::vector<canvastest::SentWindow> sent =
        sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset);
    std::vector<CanvasRect> rects;
    uint32_t pixelBytes = 0;
    for (const canvastest::SentWindow& window : sent) {
        rects.push_back(window.rect);
        pixelBytes += static_cast<uint32_t>(window.pixels.size() * 2);
        std::size_t i = 0;
        for (Coord y = window.rect.y0; y < window.rect.y1; ++y) {
            for (Coord x = window.rect.x0; x < window.rect.x1; ++x, ++i) {
                ASSERT_LT(i, window.pixels.size());
                ASSERT_EQ(window.pixels[i], canvas->at(x, y)) << x << ", " << y;
            }
        }
        // The pixels run row by row from the left, and the count must come out even: a window with
        // surplus pixels fails here, one with too few in the loop.
        EXPECT_EQ(i, window.pixels.size());
    }
    EXPECT_EQ(rects, GetParam().windows);
    EXPECT_EQ(report.windows, rects.size());
    EXPECT_EQ(report.pixelBytes, pixelBytes);
    // Eleven bytes of window and one call of pixels each.
    EXPECT_EQ(canvastest::transferCalls(), 12 * rects.size());
    // Two single-pixel windows, for example, make 2 x 11 + 2 x 2 = 26 bytes in 24 calls.
    EXPECT_EQ(boardsim::byteLog().size(), 11 * rects.size() + pixelBytes);
    expectGlassShows(*canvas);
}

// GUI coordinates count from 1 and a full rectangle leaves out its last row, so columns 41 to 50
// and rows 41 to 51 become 40 to 49 both ways, or {40, 40, 50, 50} with exclusive ends. The canvas
// starts out white, which is why filling it with white expects no window.
INSTANTIATE_TEST_SUITE_P(
    Canvas, Changes,
    ::testing::Values(
        ChangeCase{
            "TenByTenRectangle",
            [](Canvas&) { GUI_DrawRectangle(41, 41, 50, 51, RED, DRAW_FULL, DOT_PIXEL_1X1); },
            {{40, 40, 50, 50}}},
        ChangeCase{"TwoCornersApart",
                   [](Canvas& c) {
                       c.set(0, 0, RED);
                       c.set(127, 127, RED);
                   },
                   {{0, 0, 1, 1}, {127, 127, 128, 128}}},
        ChangeCase{"NeighboursMerged",
                   [](Canvas& c) {
                       // Merging pays here: one window of three pixels costs 11 + 6 = 17 bytes,
                       // two windows of one pixel 2 x 13 = 26.
                       c.set(10, 10, RED);
                       c.set(12, 10, BLUE);
                   },
                   {{10, 10, 13, 11}}},
        ChangeCase{"SameColourIsNoChange", [](Canvas& c) { c.fill(WHITE); }, {}},
        ChangeCase{"NewColourEverywhere", [](Canvas& c) { c.fill(BLUE); }, {{0, 0, 128, 128}}},
        ChangeCase{
            "TextLine",
            [](Canvas&) { GUI_DisString_EN(4, 4, "Hello", &Font16, WHITE, BLUE); },
            // One each: the gaps between the glyphs cost more than a window.
            {{4, 5, 13, 14}, {16, 7, 25, 14}, {28, 4, 36, 14}, {40, 4, 48, 14}, {52, 7, 61, 14}}},
        ChangeCase{
            "ColumnBeyondTheArea", [](Canvas& c) { c.set(128, 5, RED); }, {{128, 5, 129, 6}}},
        ChangeCase{"ThinCross",
                   [](Canvas& c) {
                       // The bars stay apart although both hold pixel (60, 60), which is sent
                       // twice: two windows cost 2 x (11 + 256) = 534 bytes, their common
                       // rectangle over 32,000.
                       c.fillRect({0, 60, 128, 61}, RED);
                       c.fillRect({60, 0, 61, 128}, RED);
                   },
                   {{0, 60, 128, 61}, {60, 0, 61, 128}}}),
    [](const auto& row) { return row.param.name; });

// Random drawing, flushed after each step: the glass always shows the canvas, and each flush
// sends exactly the rectangles the canvas had marked, merged.
TEST_F(Flush, GlassEqualsTheCanvasAfterEveryFlush) {
    auto canvas = shownCanvas();
    // A fixed seed, so a failing step comes back on the next run.
    std::minstd_rand random(19);
    // Yields 0 to n - 1; below(129) therefore reaches 128, the column or row beyond the visible
    // area.
    const auto below = [&](unsigned n) { return static_cast<Coord>(random() % n); };
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        GUI_DrawInto(canvas.get());
        const auto colour = static_cast<Rgb565>(random());
        for (int shapes = 1 + below(4); shapes > 0; --shapes) {
            switch (below(5)) {
                case 0:
                    canvas->set(below(129), below(129), colour);
                    break;
                case 1:
                    GUI_DrawLine(below(129), below(129), below(129), below(129), colour, LINE_SOLID,
                                 static_cast<DotSize>(1 + below(3)));
                    break;
                case 2:
                    GUI_DrawRectangle(below(129), below(129), below(129), below(129), colour,
                                      below(2) == 0 ? DRAW_FULL : DRAW_EMPTY, DOT_PIXEL_1X1);
                    break;
                case 3:
                    GUI_DrawCircle(below(129), below(128), below(40), colour, DRAW_FULL,
                                   DOT_PIXEL_1X1);
                    break;
                default:
                    GUI_DisString_EN(below(128), below(128), "Canvas", &Font12, WHITE, colour);
                    break;
            }
        }
        GUI_DrawInto(nullptr);
        canvas->mergeChanged();
        // Copied before the flush, which uses up the list. Merging ahead of it also requires that
        // a second merge inside the flush changes nothing, or the sent windows would differ from
        // these.
        const std::vector<CanvasRect> planned(canvas->changed().begin(), canvas->changed().end());
        boardsim::clearLogs();
        GUI_Flush(*canvas);
        std::vector<CanvasRect> sent;
        for (const auto& window : sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset)) {
            sent.push_back(window.rect);
        }
        EXPECT_EQ(sent, planned);
        expectGlassShows(*canvas);
        // A fatal failure inside expectGlassShows doesn't end this test by itself; stopping here
        // spares the same mismatch in the remaining steps.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(Flush, FollowsTheScanWayAndItsOffsets) {
    LCD_SetGramScanWay(L2R_U2D);
    boardsim::clearLogs();
    auto canvas = canvastest::newCanvas();
    // Drops the marks of the new canvas, so that just the small rectangle below is sent.
    canvas->forgetChanges();
    canvas->fillRect({3, 4, 5, 6}, RED);
    GUI_Flush(*canvas);
    const auto commands = testsupport::panelCommands();
    ASSERT_EQ(commands.size(), 3u);
    // Columns 3 to 4 become 5 to 6 with offset 2, and rows 4 to 5 become 5 to 6 with offset 1. The
    // start-up way's offsets, 1 and 2, would have given 4 to 5 and 6 to 7.
    EXPECT_EQ(commands[0].data, (std::vector<uint8_t>{0x00, 0x05, 0x00, 0x06}));
    EXPECT_EQ(commands[1].data, (std::vector<uint8_t>{0x00, 0x05, 0x00, 0x06}));
}

TEST(CanvasAlone, IsDrawnIntoBeforeThePanelIsUpAndBlends) {
    boardsim::reset();
    auto canvas = canvastest::newCanvas(BLACK);
    GUI_DrawInto(canvas.get());
    GUI_DrawRectangle(1, 1, 3, 3, RED, DRAW_FULL, DOT_PIXEL_1X1);
    GUI_DrawInto(nullptr);
    EXPECT_EQ(canvas->at(0, 0), RED);
    EXPECT_EQ(canvas->at(2, 1), RED);
    EXPECT_EQ(canvas->at(0, 2), BLACK) << "a full rectangle leaves its last row";
    EXPECT_TRUE(boardsim::byteLog().empty());

    struct BlendCase {
        uint8_t alpha;
        Rgb565 expected;
    };
    // White over black shows the rounding: alpha 128 gives 31 x 128 / 255 = 15.6, so 16 for red
    // and blue, and 31.6, so 32 for green, which packs to 0x8410. Cutting off the fraction would
    // give 0x7BEF.
    for (const BlendCase& c : {BlendCase{0, BLACK}, BlendCase{255, WHITE}, BlendCase{128, 0x8410},
                               BlendCase{64, 0x4208}}) {
        // Each blend starts from black again, since the one before left its result in this pixel.
        canvas->set(10, 10, BLACK);
        canvas->blend(10, 10, WHITE, c.alpha);
        EXPECT_EQ(canvas->at(10, 10), c.expected) << "alpha " << int{c.alpha};
    }
    EXPECT_EQ(canvas->at(200, 3), 0) << "outside";
}

}  // namespace
