// SPDX-License-Identifier: MIT
// The key events for a reader that comes late or calls at odd moments, through whichever door
// this binary links: what a late reader gets (no burst of repeats, no repeat after a release,
// nothing lost), repeats stamped when they were due, the calls refused before the start and
// after the stop, the settings' ranges, and a caught signal ending the wait.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "board_choice.h"
#include "door.h"
#include "key_script.h"
#include "panel_bring_up.h"

namespace {

using keystest::scriptStartNs;
using keystest::withScript;

constexpr uint64_t kNsPerMs = 1'000'000;

std::string describe(const KeyEvent& event, uint64_t startNs) {
    return std::string(KEY_InputName(event.input)) +
           (event.repeat    ? " repeat"
            : event.pressed ? " press"
                            : " release") +
           " at " + std::to_string((event.timeNs - startNs) / kNsPerMs);
}

// The script of count presses of an input, each held holdMs, one every periodMs from firstMs.
std::string presses(const char* input, unsigned count, unsigned firstMs, unsigned periodMs,
                    unsigned holdMs) {
    std::string script;
    for (unsigned i = 0; i < count; ++i) {
        if (!script.empty()) {
            script += ',';
        }
        script.append(input).append("@").append(std::to_string(firstMs + i * periodMs));
        script.append("+").append(std::to_string(holdMs));
    }
    return script;
}

std::vector<std::string> pressesSeen(const char* input, unsigned count, unsigned firstMs,
                                     unsigned periodMs, unsigned holdMs) {
    std::vector<std::string> seen;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned at = firstMs + i * periodMs;
        seen.push_back(std::string(input) + " press at " + std::to_string(at));
        seen.push_back(std::string(input) + " release at " + std::to_string(at + holdMs));
    }
    return seen;
}

struct LateCase {
    const char* name;
    std::string script;
    KeyEventSettings settings;
    std::size_t promptly;  // events the reader takes as they come, before it is late
    unsigned lateUntilMs;  // then it does not wait for keys until this time of the script
    // What it gets, "INPUT kind at MS" (whole milliseconds after the script's start), where the
    // kernel gives edges, and where the inputs are read (none: not asked of that way).
    std::vector<std::string> edges;
    std::optional<std::vector<std::string>> polled;
};

class LateReader : public ::testing::TestWithParam<LateCase> {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

TEST_P(LateReader, GetsWhatHappenedInOrder) {
    const LateCase& which = GetParam();
    const std::optional<std::vector<std::string>>& expected =
        keystest::hasEdges() ? std::optional(which.edges) : which.polled;
    if (!expected) {
        GTEST_SKIP() << "not a case of this way of watching the inputs";
    }
    keystest::freshBoard(withScript(which.script.c_str()));
    ASSERT_EQ(KEY_EventsStart(&which.settings), 0);
    const uint64_t start = scriptStartNs();
    std::vector<KeyEvent> got;
    KeyEvent event{};
    while (got.size() < which.promptly && KEY_WaitEvent(&event, 5000) == 1) {
        got.push_back(event);
    }
    const uint64_t late = start + uint64_t{which.lateUntilMs} * kNsPerMs;
    if (boardsim::nowNs() < late) {
        DEV_Delay_ms(static_cast<uint32_t>((late - boardsim::nowNs() + kNsPerMs - 1) / kNsPerMs));
    }
    for (int result; (result = KEY_WaitEvent(&event, 1000)) != 0;) {
        ASSERT_EQ(result, 1) << std::strerror(errno);
        got.push_back(event);
    }
    // Each event as expected, at its time or as much later as this door may take it.
    std::string seen;
    for (const KeyEvent& each : got) {
        seen += describe(each, start) + "; ";
    }
    ASSERT_EQ(got.size(), expected->size()) << seen;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string& want = (*expected)[i];
        const std::string shown = describe(got[i], start);
        const std::size_t at = want.rfind(" at ");
        EXPECT_EQ(shown.substr(0, shown.rfind(" at ")), want.substr(0, at)) << seen;
        const uint64_t due = start + std::stoull(want.substr(at + 4)) * kNsPerMs;
        EXPECT_GE(got[i].timeNs, due) << want << " came as " << shown;
        EXPECT_LT(got[i].timeNs, due + kNsPerMs + keystest::lateness())
            << want << " came as " << shown;
    }
}

constexpr KeyEventSettings kDefaults{};
constexpr KeyEventSettings kNoDebounce{.debounceMs = 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, LateReader,
    ::testing::Values(
        // The repeats it missed give one repeat, stamped when it was due; the next keep the
        // beat from the time it came back.
        LateCase{"MissedRepeatsGiveOne",
                 "PRESS@100+1030",
                 kDefaults,
                 0,
                 900,
                 {"PRESS press at 105", "PRESS repeat at 605", "PRESS repeat at 905",
                  "PRESS repeat at 1005", "PRESS repeat at 1105", "PRESS release at 1135"},
                 {{"PRESS press at 905", "PRESS release at 1135"}}},
        // A release before the first repeat was due: no repeat, however late it comes.
        LateCase{"ReleasedBeforeTheRepeat",
                 "K1@100+450",
                 kDefaults,
                 1,
                 900,
                 {"K1 press at 105", "K1 release at 555"},
                 std::nullopt},
        // A press, a repeat due and the release, all in one batch: in their order, the repeat
        // between the press and the release.
        LateCase{"RepeatDueBeforeTheReleaseInOneBatch",
                 "K2@100+550",
                 kDefaults,
                 0,
                 900,
                 {"K2 press at 105", "K2 repeat at 605", "K2 release at 655"},
                 {{}}},
        // Forty changes while it was away, more than its own queue holds: none lost.
        LateCase{"MoreThanTheQueueHolds",
                 presses("K3", 20, 100, 10, 5),
                 kNoDebounce,
                 0,
                 800,
                 pressesSeen("K3", 20, 100, 10, 5),
                 {{}}},
        // A repeat it waits for comes at its time.
        LateCase{
            "RepeatWaitedFor",
            "UP@100+640",
            kDefaults,
            0,
            0,
            {"UP press at 105", "UP repeat at 605", "UP repeat at 705", "UP release at 745"},
            {{"UP press at 105", "UP repeat at 605", "UP repeat at 705", "UP release at 745"}}}),
    [](const ::testing::TestParamInfo<LateCase>& param) { return std::string(param.param.name); });

class KeyCalls : public ::testing::Test {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

// A wait before the start, after the stop, or without a place for the event is refused.
TEST_F(KeyCalls, WaitOnlyWhileStarted) {
    keystest::freshBoard(withScript("K1@10+10"));
    KeyEvent event{};
    errno = 0;
    EXPECT_EQ(KEY_WaitEvent(&event, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    errno = 0;
    EXPECT_EQ(KEY_WaitEvent(nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(KEY_WaitEvent(&event, 100), 1);
    KEY_EventsStop();
    errno = 0;
    EXPECT_EQ(KEY_WaitEvent(&event, 100), -1);
    EXPECT_EQ(errno, EINVAL);
}

// The board must be open: before DEV_ModuleInit and after DEV_ModuleExit the start is refused,
// and a wait after DEV_ModuleExit ends the watch.
TEST_F(KeyCalls, OnlyOnAnOpenBoard) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    errno = 0;
    EXPECT_EQ(KEY_EventsStart(nullptr), -1) << "before DEV_ModuleInit";
    EXPECT_EQ(errno, ENODEV);

    keystest::freshBoard(withScript("K1@10+10"));
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    DEV_ModuleExit();
    KeyEvent event{};
    errno = 0;
    EXPECT_EQ(KEY_WaitEvent(&event, 100), -1) << "after DEV_ModuleExit";
    EXPECT_EQ(errno, ENODEV);
    errno = 0;
    EXPECT_EQ(KEY_WaitEvent(&event, 100), -1) << "the watch ended";
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(KEY_EventsStart(nullptr), -1) << "after DEV_ModuleExit";
    EXPECT_EQ(errno, ENODEV);
}

struct SettingsCase {
    const char* name;
    KeyEventSettings settings;
    bool taken;
};

class KeySettings : public ::testing::TestWithParam<SettingsCase> {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

// Each setting inside its range of the header is taken, outside it refused with EINVAL and
// nothing started; a held key then repeats at the rate asked for.
TEST_P(KeySettings, RangesOfTheHeader) {
    const SettingsCase& which = GetParam();
    keystest::freshBoard(withScript("K1@100+557"));
    KEY_EventsStop();
    errno = 0;
    const int result = KEY_EventsStart(&which.settings);
    KeyEvent event{};
    if (!which.taken) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(KEY_WaitEvent(&event, 0), -1) << "started all the same";
        return;
    }
    ASSERT_EQ(result, 0) << std::strerror(errno);
    unsigned repeats = 0;
    for (int got; (got = KEY_WaitEvent(&event, 1500)) == 1 && event.pressed;) {
        repeats += event.repeat ? 1 : 0;
    }
    const uint32_t delay = which.settings.repeatDelayMs;
    const uint32_t rate = which.settings.repeatPerSecond;
    const uint32_t debounce = which.settings.debounceMs;
    if (delay == 0 || rate == 0 || debounce >= 557) {
        EXPECT_EQ(repeats, 0u);
    } else if (delay < 557) {
        // The first repeat at the delay after the press, then one each period until the
        // release 557 ms after the press.
        const uint64_t heldNs = 557 * kNsPerMs - uint64_t{delay} * kNsPerMs;
        const uint64_t expected = 1 + (heldNs - 1) / (1'000'000'000u / rate);
        EXPECT_EQ(repeats, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySettings,
    ::testing::Values(
        SettingsCase{"Defaults", KeyEventSettings{}, true},
        SettingsCase{"LongestDebounce", {.debounceMs = KEY_DEBOUNCE_MAX_MS}, true},
        SettingsCase{"DebounceTooLong", {.debounceMs = KEY_DEBOUNCE_MAX_MS + 1}, false},
        SettingsCase{"LongestRepeatDelay", {.repeatDelayMs = KEY_REPEAT_DELAY_MAX_MS}, true},
        SettingsCase{"RepeatDelayTooLong", {.repeatDelayMs = KEY_REPEAT_DELAY_MAX_MS + 1}, false},
        SettingsCase{
            "FastestRepeat", {.repeatDelayMs = 100, .repeatPerSecond = KEY_REPEAT_RATE_MAX}, true},
        SettingsCase{"RepeatTooFast",
                     {.repeatDelayMs = 100, .repeatPerSecond = KEY_REPEAT_RATE_MAX + 1},
                     false},
        SettingsCase{"RepeatFarTooFast", {.repeatPerSecond = 2'000'000'000}, false},
        SettingsCase{"SlowestRepeat", {.repeatDelayMs = 100, .repeatPerSecond = 1}, true},
        SettingsCase{"RepeatOffByRate", {.repeatPerSecond = 0}, true},
        SettingsCase{
            "RepeatOffByDelay", {.repeatDelayMs = 0, .repeatPerSecond = 2'000'000'000}, false}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) {
        return std::string(param.param.name);
    });

volatile sig_atomic_t alarms = 0;
void onAlarm(int) {
    alarms = alarms + 1;
}

// A signal the program catches ends a wait with -1 and EINTR, with or without a timeout, on
// the board's clock whatever it is (here a timer of the real clock).
TEST_F(KeyCalls, CaughtSignalEndsTheWait) {
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
    // Paced to the wall clock, so that the timer comes while the board's time passes; the
    // wait without limit last, as it would never end should the signal not end it.
    boardsim::Settings paced = testsupport::quietSettings();
    paced.realtime = true;
    for (const int32_t timeoutMs : {2000, -1}) {
        SCOPED_TRACE("timeout " + std::to_string(timeoutMs));
        keystest::freshBoard(paced);
        ASSERT_EQ(KEY_EventsStart(nullptr), 0);
        alarms = 0;
        itimerval timer{};
        timer.it_value.tv_usec = 200'000;
        timer.it_interval.tv_sec = 2;  // once more should one be missed, so the test ends
        ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
        KeyEvent event{};
        errno = 0;
        const int result = KEY_WaitEvent(&event, timeoutMs);
        const int error = errno;
        const sig_atomic_t seen = alarms;
        timer = {};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, EINTR);
        EXPECT_EQ(seen, 1) << "the wait went on past the first signal";
        keystest::closeBoard();
    }
    ::sigaction(SIGALRM, &before, nullptr);
}

}  // namespace
