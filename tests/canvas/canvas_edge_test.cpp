// SPDX-License-Identifier: MIT
// The column and the row beyond the area (x or y = 128) in scan way 1, where both are on the
// glass: what is drawn there shows, is sent once, and is never sent before it is drawn.
#include <algorithm>
#include <string>
#include <vector>

#include "LCD_Canvas.h"
#include "LCD_GUI.h"
#include "board.h"
#include "board_fixture.h"
#include "canvas_fixture.h"
#include "panel_log.h"

namespace {

using testsupport::widen;

// In way 1 (rows mirrored, offsets 1 and 2) the panel's pixel (x, y) shows at glass
// (158 - y, 128 - x): the column x = 128 is the glass's top row, the row y = 128 its column 30.
struct GlassPoint {
    int u;
    int v;
};
GlassPoint wayOneGlass(int x, int y) {
    return {158 - y, 128 - x};
}

class Edge : public testsupport::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        LCD_SetGramScanWay(L2R_D2U);
        canvas = canvastest::newCanvas(WHITE);
        GUI_Flush(*canvas);
        boardsim::clearLogs();
    }
    void TearDown() override {
        GUI_DrawInto(nullptr);
        BoardTest::TearDown();
    }
    static boardsim::Rgb888 glassAt(int x, int y) {
        const GlassPoint g = wayOneGlass(x, y);
        if (g.u < 0 || g.u > 127 || g.v < 0 || g.v > 127) {
            ADD_FAILURE() << "panel pixel " << x << ", " << y << " is beyond the glass";
            return {};
        }
        return boardsim::glass().at(static_cast<unsigned>(g.u), static_cast<unsigned>(g.v));
    }
    std::vector<CanvasRect> sent() const {
        std::vector<CanvasRect> rects;
        for (const auto& window : canvastest::sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset)) {
            rects.push_back(window.rect);
        }
        return rects;
    }
    std::unique_ptr<Canvas> canvas;
};

TEST_F(Edge, ARectangleToTheEdgeColumnShowsAndOneBeyondIsClipped) {
    for (const int end : {129, 130, 100000}) {
        SCOPED_TRACE(end);
        const Rgb565 colour = end == 129 ? RED : end == 130 ? BLUE : GREEN;
        canvas->fillRect({120, 100, end, 101}, colour);
        EXPECT_EQ(canvas->at(128, 100), colour);
        EXPECT_EQ(canvas->at(129, 100), 0);
        GUI_Flush(*canvas);
        EXPECT_EQ(sent(), (std::vector<CanvasRect>{{120, 100, 129, 101}}));
        EXPECT_EQ(glassAt(128, 100), widen(colour));
        EXPECT_EQ(glassAt(120, 100), widen(colour));
        EXPECT_EQ(glassAt(119, 100), widen(WHITE));
        boardsim::clearLogs();
    }
}

TEST_F(Edge, AFlushedEdgeIsNotSentAgainUntilItChanges) {
    canvas->set(128, 40, RED);
    canvas->set(50, 128, RED);
    GUI_Flush(*canvas);
    EXPECT_EQ(sent(), (std::vector<CanvasRect>{{128, 40, 129, 41}, {50, 128, 51, 129}}));
    EXPECT_EQ(glassAt(128, 40), widen(RED));
    EXPECT_EQ(glassAt(50, 128), widen(RED));

    boardsim::clearLogs();
    GUI_Flush(*canvas);
    canvas->set(128, 40, RED);
    canvas->fillRect({50, 128, 51, 129}, RED);
    GUI_Flush(*canvas);
    EXPECT_TRUE(boardsim::byteLog().empty()) << "the edge was sent again";

    canvas->set(128, 40, BLUE);
    GUI_Flush(*canvas);
    EXPECT_EQ(sent(), (std::vector<CanvasRect>{{128, 40, 129, 41}}));
    EXPECT_EQ(glassAt(128, 40), widen(BLUE));
}

// An edge pixel never drawn is never sent, not even inside a window that would pay: the panel
// keeps what it held there, as the direct path leaves it.
TEST_F(Edge, AnEdgeNeverDrawnIsNeverSent) {
    const boardsim::Rgb888 before = glassAt(128, 61);
    canvas->set(128, 60, RED);
    canvas->set(128, 62, RED);
    GUI_Flush(*canvas);
    EXPECT_EQ(sent(), (std::vector<CanvasRect>{{128, 60, 129, 61}, {128, 62, 129, 63}}));
    EXPECT_EQ(glassAt(128, 61), before);
}

// markAllChanged forgets what the panel held: the whole area goes again, and an edge pixel sent
// before is no longer known, so it is not sent until drawn again.
TEST_F(Edge, MarkAllChangedSendsTheAreaAndForgetsTheEdge) {
    canvas->set(128, 10, RED);
    GUI_Flush(*canvas);
    canvas->markAllChanged();
    boardsim::clearLogs();
    GUI_Flush(*canvas);
    EXPECT_EQ(sent(), (std::vector<CanvasRect>{{0, 0, 128, 128}}));
    boardsim::clearLogs();
    canvas->set(128, 10, RED);
    GUI_Flush(*canvas);
    EXPECT_EQ(sent(), (std::vector<CanvasRect>{{128, 10, 129, 11}})) << "drawn again: sent";
}

// Text whose cells run past the last row (three Font12 cells of 7 columns from panel column
// 19): their part of row 127 shows on the glass as drawn; a point of text is never drawn at
// row 128 (GUI_ y 129 is beyond the extents), so that row stays as it was.
TEST_F(Edge, TextAtTheBottomRowShowsAndLeavesTheEdgeRow) {
    // Column 0 shows at v = 128, beyond the glass.
    std::vector<boardsim::Rgb888> edgeRow(1);
    std::vector<boardsim::Rgb888> lastRow(1);
    for (int x = 1; x < 128; ++x) {
        edgeRow.push_back(glassAt(x, 128));
        lastRow.push_back(glassAt(x, 127));
    }
    GUI_DrawInto(canvas.get());
    GUI_DisString_EN(20, 126, "MW#", &Font12, BLACK, BLUE);
    GUI_DrawInto(nullptr);
    GUI_Flush(*canvas);
    int inked = 0;
    for (int x = 1; x < 128; ++x) {
        const bool inText = x >= 19 && x < 40;
        ASSERT_EQ(glassAt(x, 127), inText ? widen(canvas->at(x, 127)) : lastRow[x]) << "x " << x;
        ASSERT_EQ(glassAt(x, 128), edgeRow[x]) << "x " << x;
        inked += inText && canvas->at(x, 127) == BLUE ? 1 : 0;
    }
    EXPECT_GT(inked, 0) << "the text reaches the last row";
    EXPECT_EQ(canvas->at(19, 127), BLACK) << "its background too";
}

TEST(CanvasOutside, ReadsZeroAndDropsWrites) {
    auto canvas = canvastest::newCanvas(RED);
    for (const auto& [x, y] :
         {std::pair{-1, 0}, std::pair{0, -1}, std::pair{129, 0}, std::pair{0, 129},
          std::pair{INT32_MIN, INT32_MIN}, std::pair{INT32_MAX, 5}}) {
        canvas->set(x, y, BLUE);
        EXPECT_EQ(canvas->at(x, y), 0) << x << ", " << y;
    }
    EXPECT_EQ(canvas->at(128, 128), RED);
    canvas->setRotation(Rotation::Deg0);
    EXPECT_EQ(canvas->at(128, 0), 0) << "a turned canvas is the picture alone";
    canvas->fillRect({-50, -50, 2, 1000}, BLUE);
    EXPECT_EQ(canvas->at(1, 127), BLUE);
    EXPECT_EQ(canvas->at(2, 0), RED);
    canvas->fillRect({5, 5, -5, 10}, BLUE);  // reversed: empty
    EXPECT_EQ(canvas->at(5, 5), RED);
}

// A rectangle across each side, from far outside (negative or huge ends): what lies on the
// canvas is filled, exactly up to its last column and row, and nothing wraps to another side.
TEST(CanvasClipping, AtEverySideWithNegativeAndHugeEnds) {
    struct Case {
        const char* name;
        CanvasRect rect;
        CanvasRect expected;  // on a canvas of 129 x 129 (AsScanWay)
    };
    const Case cases[] = {
        {"left", {INT32_MIN, 10, 3, 12}, {0, 10, 3, 12}},
        {"top", {10, -100000, 12, 2}, {10, 0, 12, 2}},
        {"right", {125, 10, INT32_MAX, 12}, {125, 10, 129, 12}},
        {"bottom", {10, 126, 12, 1 << 30}, {10, 126, 12, 129}},
        {"everywhere", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 129, 129}},
        {"wholly left", {-20, 10, -1, 12}, {0, 0, 0, 0}},
        {"wholly below", {10, 129, 12, 200}, {0, 0, 0, 0}},
    };
    for (const Rotation rotation : {Rotation::AsScanWay, Rotation::Deg0}) {
        const int side = rotation == Rotation::AsScanWay ? 129 : 128;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (side == 129 ? " as the scan way" : " turned"));
            auto canvas = canvastest::newCanvas(WHITE);
            canvas->setRotation(rotation);
            canvas->fillRect(c.rect, RED);
            const CanvasRect in{c.expected.x0, c.expected.y0, std::min(c.expected.x1, side),
                                std::min(c.expected.y1, side)};
            int wrong = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const bool inside = x >= in.x0 && x < in.x1 && y >= in.y0 && y < in.y1;
                    wrong += canvas->at(x, y) == (inside ? RED : WHITE) ? 0 : 1;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
