// SPDX-License-Identifier: MIT
// The key events for scripted presses, the same cases through whichever door this binary links:
// presses, releases and repeats at the times the debounce and repeat rules give, bounces shorter
// than the debounce time as one press, and the joystick turned with the scan way.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "LCD_Driver.h"
#include "board_choice.h"
#include "case_name.h"
#include "door.h"
#include "key_script.h"
#include "panel_bring_up.h"
#include "panel_log.h"

namespace {

using keystest::scriptStartNs;
using keystest::withScript;

constexpr uint64_t kNsPerMs = 1'000'000;

// An event as expected: its time in ms after the script's start.
struct Expected {
    KeyInput input;
    bool pressed;
    bool repeat;
    uint64_t ms;
};

std::string describe(KeyInput input, bool pressed, bool repeat) {
    return std::string(KEY_InputName(input)) + (repeat    ? " repeat"
                                                : pressed ? " press"
                                                          : " release");
}

struct ScriptCase {
    const char* name;
    const char* script;
    KeyEventSettings settings;
    std::vector<Expected> expected;
};

class KeyEvents : public ::testing::TestWithParam<ScriptCase> {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

class KeyEventsAlone : public ::testing::Test {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

TEST_P(KeyEvents, ComeAtTheTimesOfTheScript) {
    const ScriptCase& which = GetParam();
    keystest::freshBoard(withScript(which.script));
    ASSERT_EQ(KEY_EventsStart(&which.settings), 0);
    const uint64_t start = scriptStartNs();
    const uint64_t horizon = start + (which.expected.back().ms + 300) * kNsPerMs;

    std::vector<KeyEvent> got;
    while (lcdboard::activeBoard().nowNs() < horizon) {
        KeyEvent event{};
        const int result = KEY_WaitEvent(&event, 70);
        ASSERT_GE(result, 0);
        if (result == 1) {
            got.push_back(event);
        }
    }
    std::string seen;
    for (const KeyEvent& event : got) {
        seen += describe(event.input, event.pressed, event.repeat) + " at " +
                std::to_string((event.timeNs - start) / 1000) + " us; ";
    }
    ASSERT_EQ(got.size(), which.expected.size()) << seen;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Expected& want = which.expected[i];
        EXPECT_EQ(describe(got[i].input, got[i].pressed, got[i].repeat),
                  describe(want.input, want.pressed, want.repeat))
            << "event " << i;
        const uint64_t due = start + want.ms * kNsPerMs;
        EXPECT_GE(got[i].timeNs, due) << "event " << i;
        EXPECT_LE(got[i].timeNs, due + keystest::lateness()) << "event " << i;
    }
}

constexpr KeyEventSettings kDefaults{};
constexpr KeyEventSettings kNoDebounce{.debounceMs = 0};
constexpr KeyEventSettings kFastRepeat{.repeatDelayMs = 200, .repeatPerSecond = 20};
constexpr KeyEventSettings kNoRepeat{.repeatDelayMs = 0};

using enum KeyInput;

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyEvents,
    ::testing::Values(
        // Taken when the debounce time has passed after the change.
        ScriptCase{"PressAndRelease",
                   "K1@100+50",
                   kDefaults,
                   {{Key1, true, false, 105}, {Key1, false, false, 155}}},
        // Chatter shorter than the debounce time, then held: one press, one release.
        ScriptCase{"BouncesGiveOnePress",
                   "UP@100+2,UP@103+1,UP@105+300",
                   kDefaults,
                   {{Up, true, false, 110}, {Up, false, false, 410}}},
        // Bounces at release too.
        ScriptCase{"BouncesAtTheRelease",
                   "K2@100+200,K2@301+2,K2@304+1",
                   kDefaults,
                   {{Key2, true, false, 105}, {Key2, false, false, 310}}},
        ScriptCase{"WithoutDebounceEveryChange",
                   "UP@100+2,UP@104+10",
                   kNoDebounce,
                   {{Up, true, false, 100},
                    {Up, false, false, 102},
                    {Up, true, false, 104},
                    {Up, false, false, 114}}},
        // Half a second, then ten a second, while held.
        ScriptCase{"HeldRepeats",
                   "PRESS@100+1050",
                   kDefaults,
                   {{Press, true, false, 105},
                    {Press, true, true, 605},
                    {Press, true, true, 705},
                    {Press, true, true, 805},
                    {Press, true, true, 905},
                    {Press, true, true, 1005},
                    {Press, true, true, 1105},
                    {Press, false, false, 1155}}},
        ScriptCase{"RepeatSettings",
                   "K3@100+330",
                   kFastRepeat,
                   {{Key3, true, false, 105},
                    {Key3, true, true, 305},
                    {Key3, true, true, 355},
                    {Key3, true, true, 405},
                    {Key3, false, false, 435}}},
        ScriptCase{"RepeatOff",
                   "DOWN@100+900",
                   kNoRepeat,
                   {{Down, true, false, 105}, {Down, false, false, 1005}}},
        // Each input its own: overlapping holds, each repeating on its own beat.
        ScriptCase{"Overlapping",
                   "LEFT@100+650,RIGHT@300+550",
                   kDefaults,
                   {{Left, true, false, 105},
                    {Right, true, false, 305},
                    {Left, true, true, 605},
                    {Left, true, true, 705},
                    {Left, false, false, 755},
                    {Right, true, true, 805},
                    {Right, false, false, 855}}}),
    testsupport::CaseName());

// A wait with nothing happening ends at its timeout; an input held at the start gives no press,
// only its release.
TEST_F(KeyEventsAlone, WaitsItsTimeAndTakesTheStartAsItIs) {
    boardsim::Settings settings = withScript("K1@0+400");
    keystest::freshBoard(settings);
    KeyEvent event{};
    // The script starts at the first read, which holds K1 at once: held at the start.
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    const uint64_t start = scriptStartNs();
    EXPECT_EQ(KEY_WaitEvent(&event, 300), 0);
    EXPECT_GE(lcdboard::activeBoard().nowNs(), start + 300 * kNsPerMs);
    EXPECT_LE(lcdboard::activeBoard().nowNs(),
              start + 300 * kNsPerMs + keystest::lateness() + kNsPerMs);
    ASSERT_EQ(KEY_WaitEvent(&event, 300), 1);
    EXPECT_EQ(describe(event.input, event.pressed, event.repeat), "K1 release");
    EXPECT_EQ(KEY_WaitEvent(&event, 0), 0);
}

// With the scan way followed, the direction reported is the one the picture moves in on the
// glass: a point drawn one step that way from another shows on the glass in the direction the
// board's joystick was pushed. Without it, the board's own directions.
TEST_F(KeyEventsAlone, JoystickFollowsTheScanWayWhenAsked) {
    struct Push {
        const char* script;
        KeyInput board;
        int du;  // the push on the glass
        int dv;
    };
    const std::vector<Push> pushes = {{"UP@10+20", KeyInput::Up, 0, -1},
                                      {"DOWN@10+20", KeyInput::Down, 0, 1},
                                      {"LEFT@10+20", KeyInput::Left, -1, 0},
                                      {"RIGHT@10+20", KeyInput::Right, 1, 0}};
    for (unsigned way = 0; way < 8; ++way) {
        for (const Push& push : pushes) {
            for (const bool follow : {false, true}) {
                SCOPED_TRACE("way " + std::to_string(way) + " " + push.script +
                             (follow ? " followed" : ""));
                keystest::freshBoard(withScript(push.script));
                LCD_SetGramScanWay(static_cast<ScanWay>(way));
                KeyEventSettings settings;
                settings.followScanWay = follow;
                ASSERT_EQ(KEY_EventsStart(&settings), 0);
                KeyEvent press{};
                ASSERT_EQ(KEY_WaitEvent(&press, 100), 1);
                if (!follow) {
                    EXPECT_EQ(press.input, push.board);
                    continue;
                }
                // Two points, one step apart in the reported direction, in the picture.
                const Coord x = 64;
                const Coord y = 64;
                const Coord x2 = press.input == KeyInput::Left    ? x - 1
                                 : press.input == KeyInput::Right ? x + 1
                                                                  : x;
                const Coord y2 = press.input == KeyInput::Up     ? y - 1
                                 : press.input == KeyInput::Down ? y + 1
                                                                 : y;
                LCD_Clear(WHITE);
                LCD_SetPointlColor(x, y, RED);
                LCD_SetPointlColor(x2, y2, BLUE);
                DEV_Delay_ms(0);
                const boardsim::GlassImage glass = boardsim::glass();
                int redU = -1, redV = -1, blueU = -1, blueV = -1;
                for (int v = 0; v < 128; ++v) {
                    for (int u = 0; u < 128; ++u) {
                        const auto pixel =
                            glass.at(static_cast<unsigned>(u), static_cast<unsigned>(v));
                        if (pixel == testsupport::widen(RED)) {
                            redU = u, redV = v;
                        } else if (pixel == testsupport::widen(BLUE)) {
                            blueU = u, blueV = v;
                        }
                    }
                }
                EXPECT_EQ(blueU - redU, push.du);
                EXPECT_EQ(blueV - redV, push.dv);
                keystest::closeBoard();
            }
        }
    }
}

}  // namespace
