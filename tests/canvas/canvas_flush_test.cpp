// SPDX-License-Identifier: MIT
// What a flush sends: one window and one run of pixel bytes per changed rectangle, nothing for
// an unchanged canvas, and the glass equal to the canvas after every flush.
#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "LCD_GUI.h"
#include "animation_frame.h"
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
        for (int y = window.rect.y0; y < window.rect.y1; ++y) {
            for (int x = window.rect.x0; x < window.rect.x1; ++x, ++i) {
                ASSERT_LT(i, window.pixels.size());
                ASSERT_EQ(window.pixels[i], canvas->at(x, y)) << x << ", " << y;
            }
        }
        EXPECT_EQ(i, window.pixels.size());
    }
    // In any order.
    std::vector<CanvasRect> expected = GetParam().windows;
    const auto byCorner = [](const CanvasRect& a, const CanvasRect& b) {
        return std::tie(a.y0, a.x0, a.y1, a.x1) < std::tie(b.y0, b.x0, b.y1, b.x1);
    };
    std::sort(rects.begin(), rects.end(), byCorner);
    std::sort(expected.begin(), expected.end(), byCorner);
    EXPECT_EQ(rects, expected);
    EXPECT_EQ(report.windows, rects.size());
    EXPECT_EQ(report.pixelBytes, pixelBytes);
    // Eleven bytes of window and one call of pixels each.
    EXPECT_EQ(canvastest::transferCalls(), 12 * rects.size());
    EXPECT_EQ(boardsim::byteLog().size(), 11 * rects.size() + pixelBytes);
    expectGlassShows(*canvas);
}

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
                       c.set(10, 10, RED);
                       c.set(12, 10, BLUE);
                   },
                   {{10, 10, 13, 11}}},
        ChangeCase{"SameColourIsNoChange", [](Canvas& c) { c.fill(WHITE); }, {}},
        ChangeCase{"NewColourEverywhere", [](Canvas& c) { c.fill(BLUE); }, {{0, 0, 128, 128}}},
        ChangeCase{
            "TextLine",
            [](Canvas&) { GUI_DisString_EN(4, 4, "Hello", &Font16, WHITE, BLUE); },
            // Strokes a few pixels apart go in windows of their own: a window costs less
            // than the pixels between them.
            {{28, 4, 33, 13},
             {40, 4, 45, 13},
             {4, 5, 6, 14},
             {11, 5, 13, 14},
             {16, 7, 25, 11},
             {53, 7, 60, 9},
             {4, 9, 13, 10},
             {52, 9, 55, 13},
             {58, 9, 61, 13},
             {16, 11, 19, 13},
             {24, 12, 25, 13},
             {18, 13, 24, 14},
             {32, 13, 36, 14},
             {44, 13, 59, 14}}},
        ChangeCase{
            "ColumnBeyondTheArea", [](Canvas& c) { c.set(128, 5, RED); }, {{128, 5, 129, 6}}},
        // A pair of 3 x 3 squares: 2 pixels apart, the 6 pixels between cost no more than a
        // window; 20 apart, the 60 between cost more.
        ChangeCase{"PairTwoApartIsOneWindow",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 13, 13}, RED);
                       c.fillRect({15, 10, 18, 13}, RED);
                   },
                   {{10, 10, 18, 13}}},
        ChangeCase{"PairTwentyApartIsTwoWindows",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 13, 13}, RED);
                       c.fillRect({33, 10, 36, 13}, RED);
                   },
                   {{10, 10, 13, 13}, {33, 10, 36, 13}}},
        ChangeCase{"PairTwoApartDownIsOneWindow",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 13, 13}, RED);
                       c.fillRect({10, 15, 13, 18}, RED);
                   },
                   {{10, 10, 13, 18}}},
        ChangeCase{"PairTwentyApartDownIsTwoWindows",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 13, 13}, RED);
                       c.fillRect({10, 33, 13, 36}, RED);
                   },
                   {{10, 10, 13, 13}, {10, 33, 13, 36}}},
        // Two 10 x 10 squares 30 apart on a diagonal: the 100 x 100 around them would cost 25
        // times more than a second window.
        ChangeCase{"SquaresApartOnADiagonal",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 20, 20}, RED);
                       c.fillRect({50, 50, 60, 60}, RED);
                   },
                   {{10, 10, 20, 20}, {50, 50, 60, 60}}},
        // An arch: two columns 2 apart, then a bar under both. Each column with the bar costs
        // more than a window; all three together less than two.
        ChangeCase{"ArchIsOneWindow",
                   [](Canvas& c) {
                       c.fillRect({40, 40, 41, 45}, RED);
                       c.fillRect({43, 40, 44, 45}, RED);
                       c.fillRect({40, 45, 44, 46}, RED);
                   },
                   {{40, 40, 44, 46}}},
        // A block, and below a gap row two small squares: the squares pay to merge, and then
        // the block with them (the pixels the union adds cost just a window).
        ChangeCase{"MergedWindowsMergeAgain",
                   [](Canvas& c) {
                       c.fillRect({40, 40, 46, 44}, RED);
                       c.fillRect({40, 45, 42, 47}, RED);
                       c.fillRect({44, 45, 46, 47}, RED);
                   },
                   {{40, 40, 46, 47}}},
        // Drawn and drawn back: the panel holds it already.
        ChangeCase{"DrawnBackIsNoChange",
                   [](Canvas& c) {
                       c.fillRect({10, 10, 50, 50}, RED);
                       c.fill(WHITE);
                   },
                   {}},
        // A fill that changes a square within it sends the square.
        ChangeCase{"FillOverAChangeSendsTheChange",
                   [](Canvas& c) {
                       c.fill(WHITE);
                       c.fillRect({60, 60, 64, 62}, BLUE);
                   },
                   {{60, 60, 64, 62}}},
        // Signed coordinates: what lies outside is clipped, nothing wraps.
        ChangeCase{"LeftOfTheEdgeIsClipped",
                   [](Canvas& c) { c.fillRect({-7, 3, 2, 5}, RED); },
                   {{0, 3, 2, 5}}},
        ChangeCase{"HugeRectangleIsTheCanvas",
                   [](Canvas& c) { c.fillRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, RED); },
                   {{0, 0, 129, 129}}},  // the edge drawn too
        ChangeCase{"ThinCross",
                   [](Canvas& c) {
                       c.fillRect({0, 60, 128, 61}, RED);
                       c.fillRect({60, 0, 61, 128}, RED);
                   },
                   {{0, 60, 128, 61}, {60, 0, 61, 128}}}),
    [](const auto& row) { return row.param.name; });

// In the board's upright way 5 the panel's pixel (x, y), the column and row beyond the area
// included, is the controller's memory cell at column 129 - y, row x + 1.
boardsim::Rgb666 cellOf(const std::vector<boardsim::Rgb666>& memory, int x, int y) {
    return memory[static_cast<std::size_t>(x + 1) * boardsim::kMemoryColumns +
                  static_cast<std::size_t>(129 - y)];
}

// Random drawing, flushed after each step: the glass always shows the canvas, and each flush
// sends the cells that changed and, beyond them, fewer unchanged pixels than the windows it
// saved by taking them in would have cost: at most 6 pixels (a window's 12 bytes) for each
// run of changed cells in a row that did not get a window of its own.
TEST_F(Flush, GlassEqualsTheCanvasAfterEveryFlushAndFewPixelsMore) {
    auto canvas = shownCanvas();
    std::minstd_rand random(19);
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
        const std::vector<boardsim::Rgb666> before = canvastest::frameMemory();
        boardsim::clearLogs();
        const FlushReport report = GUI_Flush(*canvas);
        const std::vector<boardsim::Rgb666> after = canvastest::frameMemory();
        uint32_t changedCells = 0;
        uint32_t runs = 0;
        for (int y = 0; y < 129; ++y) {
            bool inRun = false;
            for (int x = 0; x < 129; ++x) {
                const bool changed = !(cellOf(before, x, y) == cellOf(after, x, y));
                changedCells += changed ? 1 : 0;
                runs += changed && !inRun ? 1 : 0;
                inRun = changed;
            }
        }
        uint32_t pixelsSent = 0;
        for (const auto& window : sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset)) {
            pixelsSent += static_cast<uint32_t>(window.pixels.size());
        }
        EXPECT_EQ(report.pixelBytes, 2 * pixelsSent);
        EXPECT_LE(report.windows, std::max(runs, 1u));
        EXPECT_LE(pixelsSent, changedCells + 6 * (runs - std::min(runs, report.windows)))
            << runs << " runs of " << changedCells << " changed cells in " << report.windows
            << " windows";
        expectGlassShows(*canvas);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The windows of a flush in panel pixels, in any order.
std::vector<CanvasRect> windowsSent() {
    std::vector<CanvasRect> rects;
    for (const auto& window : sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset)) {
        rects.push_back(window.rect);
    }
    std::sort(rects.begin(), rects.end(), [](const CanvasRect& a, const CanvasRect& b) {
        return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0);
    });
    return rects;
}

TEST_F(Flush, TwoSquaresErasedGoOutAsTwoSmallWindows) {
    auto canvas = shownCanvas();
    canvas->fillRect({10, 10, 20, 20}, RED);
    canvas->fillRect({100, 100, 110, 110}, BLUE);
    GUI_Flush(*canvas);
    boardsim::clearLogs();

    canvas->fill(WHITE);
    const FlushReport report = GUI_Flush(*canvas);
    EXPECT_EQ(windowsSent(), (std::vector<CanvasRect>{{10, 10, 20, 20}, {100, 100, 110, 110}}));
    EXPECT_EQ(report.pixelBytes, 400u);
    EXPECT_EQ(boardsim::byteLog().size(), 2 * 11 + 400u);
    expectGlassShows(*canvas);
}

TEST_F(Flush, AFrameDrawnAgainTheSameSendsNothing) {
    auto canvas = shownCanvas();
    const auto frame = [&canvas] {
        canvas->fill(BLACK);
        GUI_DrawInto(canvas.get());
        GUI_DrawCircle(64, 64, 20, RED, DRAW_FULL, DOT_PIXEL_1X1);
        GUI_DisString_EN(4, 4, "12.5 fps", &Font16, BLACK, YELLOW);
        GUI_DrawInto(nullptr);
    };
    frame();
    GUI_Flush(*canvas);
    boardsim::clearLogs();
    frame();
    EXPECT_EQ(GUI_Flush(*canvas).windows, 0u);
    EXPECT_TRUE(boardsim::byteLog().empty());
    EXPECT_TRUE(boardsim::callLog().empty());
}

// The panel drawn on by other means: the next flush sends the whole area, whatever the canvas
// knew it held.
TEST_F(Flush, AfterAnythingElseWroteThePanelTheWholeAreaGoes) {
    struct Case {
        const char* name;
        void (*write)();
    };
    for (const Case& c : {Case{"a point straight to the panel",
                               [] { GUI_DrawPoint(30, 30, BLUE, DOT_PIXEL_1X1, DOT_FILL_AROUND); }},
                          Case{"LCD_Clear", [] { LCD_Clear(GREEN); }},
                          Case{"the scan way set again", [] { LCD_SetGramScanWay(SCAN_DIR_DFT); }},
                          Case{"another canvas", [] {
                                   Canvas other(BLUE);
                                   GUI_Flush(other);
                               }}}) {
        SCOPED_TRACE(c.name);
        auto canvas = shownCanvas();
        c.write();
        canvas->set(5, 5, RED);
        boardsim::clearLogs();
        GUI_Flush(*canvas);
        EXPECT_EQ(windowsSent(), (std::vector<CanvasRect>{{0, 0, 128, 128}}));
        expectGlassShows(*canvas);
        boardsim::clearLogs();
        EXPECT_EQ(GUI_Flush(*canvas).windows, 0u) << "and then nothing";
    }
}

TEST_F(Flush, MarkAllChangedForgetsWhatWasSent) {
    auto canvas = shownCanvas();
    canvas->markAllChanged();
    EXPECT_EQ(GUI_Flush(*canvas).pixelBytes, 32768u);
    EXPECT_EQ(windowsSent(), (std::vector<CanvasRect>{{0, 0, 128, 128}}));
}

// The animation drawn the natural way, cleared and drawn whole each frame: each flush sends
// within 1.5 times the bytes of the cells that changed and the 11 bytes of each window.
TEST_F(Flush, AnAnimationFrameDrawnWholeSendsLittleMoreThanItChanged) {
    auto canvas = canvastest::newCanvas(BLACK);
    animation::drawFrame(*canvas, 0, "-- fps");
    GUI_Flush(*canvas);
    uint32_t allChanged = 0;
    for (uint32_t frame = 1; frame <= 40; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        animation::drawFrame(*canvas, frame, frame < 20 ? "-- fps" : " 59.2 fps");
        const std::vector<boardsim::Rgb666> before = canvastest::frameMemory();
        boardsim::clearLogs();
        const FlushReport report = GUI_Flush(*canvas);
        const std::vector<boardsim::Rgb666> after = canvastest::frameMemory();
        uint32_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            changed += before[i] == after[i] ? 0 : 1;
        }
        allChanged += changed;
        EXPECT_GT(changed, 100u) << "the bars and the ball move";
        const std::size_t wire = boardsim::byteLog().size();
        EXPECT_LE(wire, 1.5 * (2 * changed + 11 * report.windows))
            << changed << " cells changed, " << report.windows << " windows";
        expectGlassShows(*canvas);
    }
    EXPECT_GT(allChanged, 40 * 300u);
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
