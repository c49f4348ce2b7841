// SPDX-License-Identifier: MIT
// The key panel on the simulated board: the per-input step with scripted pin levels, and the
// endless loop driven by the board's key script and run end.
#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <map>

#include "KEY_APP.h"
#include "board_fixture.h"
#include "case_name.h"
#include "panel_log.h"

using testsupport::BoardTest;
using testsupport::bringUpOnFreshBoard;
using testsupport::PanelCommand;
using testsupport::panelCommands;
using testsupport::pixelsWritten;
using testsupport::quietSettings;
using testsupport::widen;

namespace {

// Pin levels handed out read by read; a pin with nothing left reads released (1).
struct PinScript {
    std::map<uint16_t, std::deque<uint8_t>> levels;
    std::vector<uint16_t> reads;
    std::vector<boardsim::GlassImage> glassAtRead;  // what the glass showed at each read
    std::vector<std::size_t> pixelsAtRead;          // pixels written before each read
};
PinScript script;

std::size_t pixelCount() {
    return pixelsWritten(panelCommands()).size();
}

uint8_t scriptedRead(uint16_t pin) {
    script.reads.push_back(pin);
    script.glassAtRead.push_back(boardsim::glass());
    script.pixelsAtRead.push_back(pixelCount());
    std::deque<uint8_t>& queue = script.levels[pin];
    if (queue.empty()) {
        return 1;
    }
    const uint8_t level = queue.front();
    queue.pop_front();
    return level;
}

const KeyBox& boxOf(uint16_t pin) {
    return *std::find_if(KEY_MAP.begin(), KEY_MAP.end(),
                         [pin](const KeyBox& box) { return box.pin == pin; });
}

// A full box covers panel columns xStart - 1 .. xEnd - 1 and rows yStart - 1 .. yEnd - 2.
std::size_t fillPixels(const KeyBox& box) {
    return static_cast<std::size_t>(box.xEnd - box.xStart + 1) * (box.yEnd - box.yStart);
}
bool boxShows(const boardsim::GlassImage& glass, const KeyBox& box, Rgb565 colour) {
    for (unsigned v = box.yStart - 1u; v + 1u < box.yEnd; ++v) {
        for (unsigned u = box.xStart - 1u; u < box.xEnd; ++u) {
            if (!(glass.at(u, v) == widen(colour))) {
                return false;
            }
        }
    }
    return true;
}

class KeyPanelTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        script = {};
        Draw_Init();
        map_ = boardsim::glass();
        boardsim::clearLogs();
    }
    boardsim::GlassImage map_;
};

struct WatchCase {
    const char* name;
    uint16_t pin;
    std::deque<uint8_t> levels;
    std::size_t blueFills;  // one per read after the first that finds the key held
};

class KeyWatchTest : public KeyPanelTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(KeyWatchTest, RepaintsOncePerHeldReadAndRestoresTheBox) {
    const WatchCase& c = GetParam();
    const KeyBox& box = boxOf(c.pin);
    script.levels[c.pin] = c.levels;
    KEY_Watch(box, scriptedRead);

    const bool pressed = c.levels.front() == 0;
    const std::size_t reads = pressed ? c.blueFills + 2 : 1;
    EXPECT_EQ(script.reads, std::vector<uint16_t>(reads, c.pin)) << "reads only its own pin";
    // Nothing drawn before the second read; then exactly one blue fill between reads.
    for (std::size_t i = 1; i < reads; ++i) {
        EXPECT_EQ(script.pixelsAtRead[i], (i - 1) * fillPixels(box)) << "read " << i;
    }
    for (std::size_t i = 2; i < reads; ++i) {
        EXPECT_TRUE(boxShows(script.glassAtRead[i], box, BLUE)) << "read " << i;
    }
    const std::vector<Rgb565> pixels = pixelsWritten(panelCommands());
    const std::size_t blue = c.blueFills * fillPixels(box);
    ASSERT_GE(pixels.size(), blue);
    EXPECT_EQ(std::count(pixels.begin(), pixels.begin() + static_cast<long>(blue), BLUE),
              static_cast<long>(blue));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), WHITE),
              pressed ? static_cast<long>(fillPixels(box)) : 0)
        << "one white fill when released";
    EXPECT_EQ(boardsim::glass(), map_) << "box, outline and label restored";
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeyWatchTest,
                         ::testing::ValuesIn(std::vector<WatchCase>{
                             {"NotHeld", PIN_JOY_UP, {1}, 0},
                             {"OverBySecondRead", PIN_JOY_PRESS, {0, 1}, 0},
                             {"HeldForThreeReads", PIN_JOY_LEFT, {0, 0, 0, 1}, 2},
                             {"KeyHeldForFiveReads", PIN_KEY3, {0, 0, 0, 0, 0, 1}, 4},
                         }),
                         testsupport::CaseName{});

// Two inputs held together: the first in polling order is shown until released, and no other
// pin is read meanwhile; the second is shown after it.
TEST_F(KeyPanelTest, TwoKeysHeldTogetherAreShownOneAfterTheOther) {
    script.levels[PIN_JOY_UP] = {0, 0, 1};
    script.levels[PIN_KEY1] = {0, 0, 0, 1};
    KEY_Scan(scriptedRead);

    EXPECT_EQ(script.reads,
              (std::vector<uint16_t>{6, 6, 6, 19, 5, 26, 13, 21, 21, 21, 21, 20, 16}));
    const std::size_t firstKeyRead = 7;
    EXPECT_EQ(script.glassAtRead[firstKeyRead], map_) << "up restored before key 1 is read";
    EXPECT_TRUE(boxShows(script.glassAtRead[firstKeyRead + 2], boxOf(PIN_KEY1), BLUE));
    EXPECT_EQ(boardsim::glass(), map_);
}

// Bounce is not filtered: every held-then-released reading restores the box again.
TEST_F(KeyPanelTest, BouncingPressRestoresItsBoxEachTime) {
    script.levels[PIN_JOY_PRESS] = {0, 1, 0, 1, 0, 0, 1};
    for (int pass = 0; pass < 3; ++pass) {
        KEY_Scan(scriptedRead);
    }
    const std::vector<Rgb565> pixels = pixelsWritten(panelCommands());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), WHITE),
              static_cast<long>(3 * fillPixels(boxOf(PIN_JOY_PRESS))));
    EXPECT_EQ(std::count(script.reads.begin(), script.reads.end(), PIN_JOY_PRESS), 7);
    EXPECT_EQ(boardsim::glass(), map_);
}

// A release restores its own box and label; everything else on the glass stays as it was.
TEST_F(KeyPanelTest, ReleaseRestoresOnlyItsOwnBox) {
    GUI_DrawRectangle(30, 30, 70, 70, GREEN, DRAW_FULL, DOT_PIXEL_1X1);  // over up's outline
    const boardsim::GlassImage before = boardsim::glass();
    boardsim::clearLogs();
    script.levels[PIN_KEY2] = {0, 0, 1};
    KEY_Watch(boxOf(PIN_KEY2), scriptedRead);

    EXPECT_EQ(boardsim::glass(), before);
    // Every pixel went inside key 2's box: panel columns 94..119, rows 59..79 (way 5 adds 1
    // to columns and 2 to rows on the wire).
    for (const PanelCommand& c : panelCommands()) {
        if (c.command == 0x2A) {
            EXPECT_GE(c.data[1] - 1, 94);
            EXPECT_LE(c.data[3] - 1, 119);
        } else if (c.command == 0x2B) {
            EXPECT_GE(c.data[1] - 2, 59);
            EXPECT_LE(c.data[3] - 2, 79);
        }
    }
}

struct RunEnded {
    int status;
};

// The endless loop on the real pins: a scripted press of up shows its box blue just before
// the release, and the run ends by the board's end time with the map restored.
TEST_F(BoardTest, ListenShowsAScriptedPressUntilTheRunEnds) {
    boardsim::Settings settings = quietSettings();
    // One fill of a box takes some 28 ms on the wire: hold up for a few, end well after.
    settings.keys = {{0, 5, 100}};  // UP from 5 ms, held 100 ms
    settings.endMs = 250;
    bringUpOnFreshBoard(settings);
    boardsim::setEndHandler([](int status) { throw RunEnded{status}; });

    int status = -1;
    try {
        KEY_Listen();
    } catch (const RunEnded& ended) {
        status = ended.status;
    }

    EXPECT_EQ(status, 0);
    const auto& shots = boardsim::snapshots();
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].name, "01-key-map");
    EXPECT_EQ(shots[1].name, "02-UP-held");
    EXPECT_EQ(shots[2].name, "03-final");
    EXPECT_TRUE(boxShows(shots[1].image, boxOf(PIN_JOY_UP), BLUE));
    EXPECT_FALSE(boxShows(shots[1].image, boxOf(PIN_JOY_DOWN), BLUE));
    EXPECT_EQ(shots[2].image, shots[0].image);
}

}  // namespace
