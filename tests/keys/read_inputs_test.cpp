// SPDX-License-Identifier: MIT
// What only the way of reading the inputs has (the register backend, the simulated board): a
// change is taken at the first reading that may take it, and between readings the program
// sleeps one period, also in the last millisecond before a repeat.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "KEY_Events.h"
#include "door.h"
#include "key_script.h"
#include "panel_bring_up.h"

namespace {

using keystest::withScript;

constexpr uint64_t kNsPerMs = 1'000'000;
// A round of readings: the period's sleep and the eight reads.
constexpr uint64_t kRoundNs = KEY_POLL_PERIOD_MS * kNsPerMs + 8 * boardsim::kRegisterAccessNs;

class ReadInputs : public ::testing::Test {
  protected:
    void TearDown() override {
        boardsim::setSkippingIdlePolling(true);
        keystest::closeBoard();
    }
};

// Without a debounce, each change is taken at the first round of readings after it, not one
// round later.
TEST_F(ReadInputs, WithoutDebounceTakenAtTheFirstReading) {
    keystest::freshBoard(withScript("UP@100+2,UP@104+10,K3@130+1"));
    const KeyEventSettings settings{.debounceMs = 0};
    ASSERT_EQ(KEY_EventsStart(&settings), 0);
    uint64_t start = 0;
    for (const boardsim::Snapshot& snapshot : boardsim::snapshots()) {
        if (snapshot.kind == boardsim::SnapshotKind::FirstInputRead) {
            start = snapshot.ns;
        }
    }
    ASSERT_NE(start, 0u);
    const std::vector<uint64_t> changesMs = {100, 102, 104, 114, 130, 131};
    std::vector<KeyEvent> got;
    KeyEvent event{};
    while (KEY_WaitEvent(&event, 500) == 1) {
        got.push_back(event);
    }
    ASSERT_EQ(got.size(), changesMs.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const uint64_t change = start + changesMs[i] * kNsPerMs;
        EXPECT_GE(got[i].timeNs, change) << "event " << i;
        EXPECT_LE(got[i].timeNs, change + kRoundNs) << "event " << i;
    }
}

// Between two repeats every round of readings ends in a sleep of the period: no round is
// spent without one, also when the repeat is less than a period away.
TEST_F(ReadInputs, SleepsBetweenReadingsUpToTheRepeat) {
    keystest::freshBoard(withScript("PRESS@100+800"));
    boardsim::setSkippingIdlePolling(false);
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    KeyEvent event{};
    ASSERT_EQ(KEY_WaitEvent(&event, 1000), 1);  // the press
    ASSERT_EQ(KEY_WaitEvent(&event, 1000), 1);  // the first repeat
    ASSERT_TRUE(event.repeat);
    boardsim::clearLogs();
    ASSERT_EQ(KEY_WaitEvent(&event, 1000), 1);
    ASSERT_TRUE(event.repeat);
    std::size_t reads = 0;
    std::size_t sleeps = 0;
    for (const boardsim::CallRecord& call : boardsim::callLog()) {
        reads += call.call == boardsim::Call::GpioLev ? 1 : 0;
        sleeps += call.call == boardsim::Call::Delay ? 1 : 0;
    }
    EXPECT_GE(sleeps, 99u);  // the 100 ms of the period, a sleep at a time
    EXPECT_LE(sleeps, 101u);
    EXPECT_LE(reads, 8 * (sleeps + 1)) << "rounds of readings without a sleep";
}

}  // namespace
