// SPDX-License-Identifier: MIT
// Every entry of the machine but a read of a line ends the polling round under way: after it,
// the next read takes its own 200 ns and no whole rounds pass at once.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "case_name.h"
#include "machine.h"

namespace {

using boardsim::Call;
using boardsim::kRegisterAccessNs;
using boardsim::Machine;

// Checks that a call into the Machine other than readLine stops it from letting whole polling
// rounds pass at once. Each row holds a name and a function making one such call. The test polls a
// single line until one read takes more than its own time, makes the call, and expects the next
// read to cost exactly kRegisterAccessNs. An entry added to the machine is covered only once it
// has a row here.
constexpr uint8_t kUpPin = 6;
// Not the polled line, so a call on this pin leaves the level being read alone and can only matter
// by being a call.
constexpr uint8_t kUnusedPin = 4;
constexpr std::size_t kDown = 1;

struct EntryCase {
    const char* name;
    std::function<void(Machine&)> enter;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }
};

class EntryGateTest : public ::testing::TestWithParam<EntryCase> {};

// The reads' own way is the one that goes on with the round.
uint64_t timeOfOneRead(Machine& machine) {
    const uint64_t before = machine.nowNs();
    machine.readLine(kUpPin);
    return machine.nowNs() - before;
}

TEST_P(EntryGateTest, EndsTheTrustedPollingRound) {
    Machine machine;
    // More than the 64 repeated reads after which a round is trusted; here the round is a single
    // read.
    for (int read = 0; read < 100; ++read) {
        machine.readLine(kUpPin);
    }
    // Without this check, a machine that never skips would pass the test for each entry.
    ASSERT_GT(timeOfOneRead(machine), kRegisterAccessNs) << "the round is not trusted at all";
    GetParam().enter(machine);
    // The clock is taken after the entry has returned, so time spent in a delay or a transfer does
    // not count here.
    EXPECT_EQ(timeOfOneRead(machine), kRegisterAccessNs);
}

// Serves as both buffers of the transfers, so its contents may change from case to case; no test
// here looks at them.
std::array<uint8_t, 4> bytes{1, 2, 3, 4};

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryGateTest,
    ::testing::Values(
        EntryCase{"SetFunction", [](Machine& m) { m.setFunction(kUnusedPin, 1); }},
        EntryCase{"SetDirection", [](Machine& m) { m.setDirection(kUnusedPin, false); }},
        EntryCase{"WriteLine", [](Machine& m) { m.writeLine(kUnusedPin, 1); }},
        EntryCase{"Delay", [](Machine& m) { m.delayMs(1); }},
        EntryCase{"DelayWakingOnTime", [](Machine& m) { m.delayMs(1, true); }},
        EntryCase{"Wait", [](Machine& m) { m.waitNs(1000); }},
        EntryCase{"SpiBegin", [](Machine& m) { m.spiBegin(); }},
        EntryCase{"SpiEnd", [](Machine& m) { m.spiEnd(); }},
        EntryCase{"SpiSetBitOrder", [](Machine& m) { m.spiSetBitOrder(1); }},
        EntryCase{"SpiSetDataMode", [](Machine& m) { m.spiSetDataMode(0); }},
        EntryCase{"SpiSetClockDivider", [](Machine& m) { m.spiSetClockDivider(128); }},
        EntryCase{"SpiChipSelect", [](Machine& m) { m.spiChipSelect(0); }},
        EntryCase{"SpiSetChipSelectPolarity",
                  [](Machine& m) { m.spiSetChipSelectPolarity(0, false); }},
        EntryCase{"SpiTransferOfAByte", [](Machine& m) { m.spiTransfer(0x2C); }},
        EntryCase{"SpiTransferOfAFrame",
                  [](Machine& m) { m.spiTransfer(bytes.data(), bytes.data(), bytes.size()); }},
        // Entries that take no time.
        EntryCase{"SpiDrop",
                  [](Machine& m) { m.spiDrop(bytes.data(), bytes.data(), bytes.size()); }},
        EntryCase{"LogCall", [](Machine& m) { m.logCall(Call::Init, 0); }},
        // The outside.
        EntryCase{"SetExternalLevel", [](Machine& m) { m.setExternalLevel(kUnusedPin, false); }},
        EntryCase{"HoldInput", [](Machine& m) { m.holdInput(kDown, true); }},
        EntryCase{"HoldInputFromOutside", [](Machine& m) { m.holdInputFromOutside(kDown, true); }},
        EntryCase{"Panel", [](Machine& m) { m.panel().flush(m.nowNs()); }},
        EntryCase{"ClearLogs", [](Machine& m) { m.clearLogs(); }},
        EntryCase{"Reset", [](Machine& m) { m.reset(); }}),
    testsupport::CaseName{});

}  // namespace
