// SPDX-License-Identifier: MIT
// A program that only polls lines, on the machine: whole rounds of its reads pass at once, and
// every tick, wake-up and change of a level read comes at the same virtual time and at the same
// read of the round as read by read.
#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"
#include "machine.h"

namespace {

using boardsim::kTickNs;
using boardsim::Machine;

constexpr uint8_t kUnusedPin = 4;
constexpr uint8_t kOutputPin = 24;
constexpr std::size_t kUp = 0;    // GPIO 6
constexpr std::size_t kDown = 1;  // GPIO 19
// The tick at which a view holds DOWN from outside.
constexpr uint64_t kOutsideHoldNs = 3 * kTickNs;
constexpr uint64_t kPollUntilNs = 6 * kTickNs + 777;

struct Moment {
    enum Kind : uint8_t { Tick, Wake, Level };
    Kind kind;
    uint64_t ns;
    std::size_t read;  // the read of the round under way
    bool level;        // Level: what the read returned
    friend bool operator==(const Moment&, const Moment&) = default;
    friend void PrintTo(const Moment& moment, std::ostream* out) {
        *out << "{"
             << "TWL"[moment.kind] << " " << moment.ns << " read " << moment.read;
        if (moment.kind == Level) {
            *out << " level " << moment.level;
        }
        *out << "}";
    }
};

// Ticks and wake-ups as the machine tells them; each wake-up toggles UP and asks for the next,
// and the last one, at kPollUntilNs, ends the polling.
class MomentLog : public boardsim::MachineObserver {
  public:
    MomentLog(Machine& machine, std::vector<uint64_t> wakes)
        : machine_(machine), wakes_(std::move(wakes)) {
        wakeNext();
    }
    void onTick(uint64_t ns) override {
        moments.push_back({Moment::Tick, ns, read, false});
        if (ns >= kOutsideHoldNs && !outsideHeld_) {
            outsideHeld_ = true;
            machine_.holdInputFromOutside(kDown, true);
        }
    }
    void onWake(uint64_t ns) override {
        moments.push_back({Moment::Wake, ns, read, false});
        if (next_ > wakes_.size()) {
            done = true;
            return;
        }
        upHeld_ = !upHeld_;
        machine_.holdInput(kUp, upHeld_);
        wakeNext();
    }

    std::vector<Moment> moments;
    std::size_t read = 0;
    bool done = false;

  private:
    void wakeNext() {
        machine_.wakeAt(next_ < wakes_.size() ? wakes_[next_] : kPollUntilNs);
        ++next_;
    }
    Machine& machine_;
    std::vector<uint64_t> wakes_;
    std::size_t next_ = 0;
    bool upHeld_ = false;
    bool outsideHeld_ = false;
};

struct PollingCase {
    const char* name;
    std::vector<uint8_t> round;  // the pins read, in order, over and over
    unsigned leadWrites;         // register writes before the polling: its phase
    std::vector<uint64_t> wakes;
    bool skips = true;  // whole rounds pass at once; not when the round is too long to look for
};

// A line read this many times and then another: the first one's reads repeat for a while, but
// they are no round of the program.
std::vector<uint8_t> readsOfUpThenDown(std::size_t ups) {
    std::vector<uint8_t> round(ups, 6);
    round.push_back(19);
    return round;
}

class IdlePollingTest : public ::testing::TestWithParam<PollingCase> {};

// What a run of the polling shows, with idle rounds skipped or read one by one; reads counts
// the reads made.
std::vector<Moment> poll(const PollingCase& polling, bool skipping, uint64_t& reads) {
    static Machine machine;  // large: kept out of the stack
    machine.reset();
    machine.setSkippingIdlePolling(skipping);
    MomentLog log(machine, polling.wakes);
    machine.addObserver(&log);
    machine.setDirection(kOutputPin, true);
    for (unsigned write = 0; write < polling.leadWrites; ++write) {
        machine.writeLine(kUnusedPin, 1);
    }
    const std::vector<uint8_t>& round = polling.round;
    std::vector<int> lastLevel(round.size(), -1);
    reads = 0;
    while (!log.done) {
        for (log.read = 0; log.read < round.size() && !log.done; ++log.read) {
            const uint64_t before = machine.nowNs();
            const bool level = machine.readLine(round[log.read]);
            ++reads;
            if (level != lastLevel[log.read]) {
                lastLevel[log.read] = level;
                log.moments.push_back({Moment::Level, before, log.read, level});
            }
        }
    }
    machine.removeObserver(&log);
    machine.holdInputFromOutside(kDown, false);
    return log.moments;
}

TEST_P(IdlePollingTest, EveryMomentComesAsReadByRead) {
    uint64_t readByRead = 0;
    uint64_t skipped = 0;
    const std::vector<Moment> expected = poll(GetParam(), false, readByRead);
    const std::vector<Moment> seen = poll(GetParam(), true, skipped);
    EXPECT_EQ(seen, expected);
    if (GetParam().skips) {
        EXPECT_LT(skipped * 10, readByRead);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, IdlePollingTest,
    ::testing::Values(
        // Eight reads of 200 ns: a tick falls exactly at the end of a round.
        PollingCase{"KeyPanelRoundEndingOnTheTick",
                    {6, 19, 5, 26, 13, 21, 20, 16},
                    0,
                    {1'234'567, 2 * kTickNs, 2 * kTickNs + 200, 4 * kTickNs + 1}},
        PollingCase{"KeyPanelRoundOutOfStep", {6, 19, 5, 26, 13, 21, 20, 16}, 3, {1'500'100}},
        PollingCase{"ThreeReadsOneOfThemTwice", {19, 6, 19}, 1, {999'999, 5 * kTickNs}},
        PollingCase{"OneLine", {6}, 0, {kTickNs, 4 * kTickNs + 100}},
        PollingCase{"LinesThatAreNotInputs", {6, 24, 60, 19}, 2, {2'500'000}},
        // Reads that repeat within the round are not taken for it: a round is trusted once 64
        // reads have followed it, and 65 reads of UP give its round of one read 63.
        PollingCase{"RepeatsWithinTheRound", readsOfUpThenDown(5), 0, {1'500'000}},
        PollingCase{"RepeatsJustShortOfTrust", readsOfUpThenDown(65), 0, {1'500'000}, false}),
    testsupport::CaseName{});

}  // namespace
