// SPDX-License-Identifier: MIT
// A canvas turned or mirrored: the glass shows the picture as asked, every pixel of it and
// nothing beyond the glass, whatever scan way the panel was in; the joystick's directions turn
// with it.
#include <string>
#include <vector>

#include "LCD_Canvas.h"
#include "LCD_GUI.h"
#include "board.h"
#include "board_fixture.h"
#include "canvas_fixture.h"
#include "key_script.h"
#include "panel_log.h"
#include "scan_way_arrows.h"

namespace {

using testsupport::widen;

constexpr int kLast = 127;

// The picture: every pixel a colour of its own (128 x 128 of the 65536), so that a pixel in the
// wrong place cannot pass; its corners marked in four colours, and a mark near the top-left
// corner that tells a turn from a mirror.
Rgb565 pictureAt(int x, int y) {
    if (x < 3 && y < 3) {
        return RED;
    }
    if (x > kLast - 3 && y < 3) {
        return GREEN;
    }
    if (x < 3 && y > kLast - 3) {
        return BLUE;
    }
    if (x > kLast - 3 && y > kLast - 3) {
        return YELLOW;
    }
    if (x >= 10 && x < 20 && y >= 4 && y < 6) {
        return BLACK;
    }
    return static_cast<Rgb565>(y * 128 + x);
}

struct Point {
    int x;
    int y;
};

struct TurnCase {
    const char* name;
    Rotation rotation;
    // The picture's pixel the glass shows at (u, v), as the test works it out.
    Point (*shownAt)(int u, int v);
    // Where the picture's top-left and top-right corners land on the glass.
    Point topLeft;
    Point topRight;
    // The picture's direction the board's up and right point to.
    KeyInput up;
    KeyInput right;
};

const TurnCase kTurns[] = {
    {"Deg0",
     Rotation::Deg0,
     [](int u, int v) {
         return Point{u, v};
     },
     {0, 0},
     {kLast, 0},
     KeyInput::Up,
     KeyInput::Right},
    // A quarter clockwise: the picture's top row is the glass's right column.
    {"Deg90",
     Rotation::Deg90,
     [](int u, int v) {
         return Point{v, kLast - u};
     },
     {kLast, 0},
     {kLast, kLast},
     KeyInput::Left,
     KeyInput::Up},
    {"Deg180",
     Rotation::Deg180,
     [](int u, int v) {
         return Point{kLast - u, kLast - v};
     },
     {kLast, kLast},
     {0, kLast},
     KeyInput::Down,
     KeyInput::Left},
    {"Deg270",
     Rotation::Deg270,
     [](int u, int v) {
         return Point{kLast - v, u};
     },
     {0, kLast},
     {0, 0},
     KeyInput::Right,
     KeyInput::Down},
    {"MirrorLeftRight",
     Rotation::MirrorLeftRight,
     [](int u, int v) {
         return Point{kLast - u, v};
     },
     {kLast, 0},
     {0, 0},
     KeyInput::Up,
     KeyInput::Left},
    {"MirrorTopBottom",
     Rotation::MirrorTopBottom,
     [](int u, int v) {
         return Point{u, kLast - v};
     },
     {0, kLast},
     {kLast, kLast},
     KeyInput::Down,
     KeyInput::Right},
};

// The cells of the controller's memory that lie beyond the glass (columns 2..129 and rows
// 1..128 are on it).
std::vector<boardsim::Rgb666> beyondTheGlass() {
    std::vector<boardsim::Rgb666> cells;
    for (unsigned row = 0; row < boardsim::kMemoryRows; ++row) {
        for (unsigned column = 0; column < boardsim::kMemoryColumns; ++column) {
            if (row < 1 || row > 128 || column < 2 || column > 129) {
                cells.push_back(boardsim::panel().memory(column, row));
            }
        }
    }
    return cells;
}

class Turned : public testsupport::BoardTest,
               public ::testing::WithParamInterface<std::tuple<const TurnCase*, ScanWay>> {
  protected:
    void TearDown() override {
        GUI_DrawInto(nullptr);
        BoardTest::TearDown();
    }
};

TEST_P(Turned, GlassShowsThePictureTurnedWholeAndNothingBeyond) {
    const auto [turn, startWay] = GetParam();
    LCD_SetGramScanWay(startWay);
    auto canvas = canvastest::newCanvas();
    canvas->setRotation(turn->rotation);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            canvas->set(x, y, pictureAt(x, y));
        }
    }
    canvas->set(128, 5, RED);  // beyond the picture: dropped
    EXPECT_EQ(canvas->at(128, 5), 0);
    const std::vector<boardsim::Rgb666> beyond = beyondTheGlass();
    const FlushReport report = GUI_Flush(*canvas);

    EXPECT_EQ(report.pixelBytes, 32768u);
    EXPECT_EQ(sLCD_DIS.scanWay, SCAN_DIR_DFT) << "a turned canvas is sent in the upright way";
    const boardsim::GlassImage glass = boardsim::glass();
    for (int v = 0; v < 128; ++v) {
        for (int u = 0; u < 128; ++u) {
            const Point p = turn->shownAt(u, v);
            ASSERT_EQ(glass.at(u, v), widen(pictureAt(p.x, p.y))) << "glass " << u << ", " << v;
        }
    }
    EXPECT_EQ(glass.at(turn->topLeft.x, turn->topLeft.y), widen(RED));
    EXPECT_EQ(glass.at(turn->topRight.x, turn->topRight.y), widen(GREEN));
    EXPECT_TRUE(beyond == beyondTheGlass()) << "a cell beyond the glass was written";

    // The joystick follows the picture.
    EXPECT_EQ(keyevents::arrowInScanWay(KeyInput::Up, sLCD_DIS.pictureWay), turn->up);
    EXPECT_EQ(keyevents::arrowInScanWay(KeyInput::Right, sLCD_DIS.pictureWay), turn->right);

    // One pixel changed goes where the turn puts it, alone.
    canvas->set(0, 0, WHITE);
    boardsim::clearLogs();
    GUI_Flush(*canvas);
    const auto sent = canvastest::sentWindows(sLCD_DIS.xOffset, sLCD_DIS.yOffset);
    ASSERT_EQ(sent.size(), 1u);
    const int u = turn->topLeft.x;
    const int v = turn->topLeft.y;
    EXPECT_EQ(sent[0].rect, (CanvasRect{u, v, u + 1, v + 1}));
    EXPECT_EQ(boardsim::glass().at(u, v), widen(WHITE));
}

INSTANTIATE_TEST_SUITE_P(SixWays, Turned,
                         ::testing::Combine(::testing::ValuesIn([] {
                                                std::vector<const TurnCase*> cases;
                                                for (const TurnCase& c : kTurns) {
                                                    cases.push_back(&c);
                                                }
                                                return cases;
                                            }()),
                                            ::testing::Values(SCAN_DIR_DFT, L2R_D2U)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param)->name) + "FromWay" +
                                    std::to_string(static_cast<unsigned>(std::get<1>(row.param)));
                         });

class Rotating : public testsupport::BoardTest {};

// A new rotation sends the next frame whole; the same again sends nothing.
TEST_F(Rotating, ANewRotationSendsTheWholePicture) {
    auto canvas = canvastest::newCanvas(BLUE);
    canvas->setRotation(Rotation::Deg0);
    GUI_Flush(*canvas);
    canvas->setRotation(Rotation::Deg0);
    boardsim::clearLogs();
    EXPECT_EQ(GUI_Flush(*canvas).windows, 0u);
    EXPECT_TRUE(boardsim::byteLog().empty());

    canvas->setRotation(Rotation::Deg270);
    EXPECT_EQ(GUI_Flush(*canvas).pixelBytes, 32768u);
    boardsim::clearLogs();
    EXPECT_EQ(GUI_Flush(*canvas).windows, 0u);
}

// The primitives draw into the picture as it is seen: a GUI_ rectangle at the picture's top
// left shows at the glass's top right a quarter turned.
TEST_F(Rotating, PrimitivesDrawThePictureAsSeen) {
    auto canvas = canvastest::newCanvas(WHITE);
    canvas->setRotation(Rotation::Deg90);
    GUI_DrawInto(canvas.get());
    GUI_DrawRectangle(1, 1, 10, 4, RED, DRAW_FULL, DOT_PIXEL_1X1);  // picture x 0..9, y 0..2
    GUI_DrawPoint(129, 1, RED, DOT_PIXEL_1X1, DOT_FILL_AROUND);     // beyond: nothing
    GUI_DrawInto(nullptr);
    GUI_Flush(*canvas);
    const boardsim::GlassImage glass = boardsim::glass();
    for (int v = 0; v < 128; ++v) {
        for (int u = 0; u < 128; ++u) {
            const bool red = u >= 125 && v < 10;
            ASSERT_EQ(glass.at(u, v), widen(red ? RED : WHITE)) << u << ", " << v;
        }
    }
}

// Key events that follow the scan way follow a turned canvas's picture: pushed up on the board,
// the joystick reports the picture's direction that points up on the glass.
TEST(RotatedKeys, FollowThePictureOnTheGlass) {
    for (const TurnCase& turn : kTurns) {
        SCOPED_TRACE(turn.name);
        boardsim::Settings settings = testsupport::quietSettings();
        std::string error;
        ASSERT_TRUE(boardsim::parseKeyScript("UP@10+20,RIGHT@50+20", settings.keys, error));
        testsupport::bringUpOnFreshBoard(settings);
        auto canvas = canvastest::newCanvas();
        canvas->setRotation(turn.rotation);
        GUI_Flush(*canvas);
        KeyEventSettings keySettings;
        keySettings.followScanWay = true;
        ASSERT_EQ(KEY_EventsStart(&keySettings), 0);
        std::vector<KeyInput> pressed;
        for (KeyEvent event{}; pressed.size() < 2 && KEY_WaitEvent(&event, 200) == 1;) {
            if (event.pressed) {
                pressed.push_back(event.input);
            }
        }
        KEY_EventsStop();
        EXPECT_EQ(pressed, (std::vector<KeyInput>{turn.up, turn.right}));
        boardsim::reset();
    }
}

}  // namespace
