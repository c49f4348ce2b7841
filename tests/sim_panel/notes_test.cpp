// SPDX-License-Identifier: MIT
// Protocol notes: the timing rules, stray bytes and pixel formats that do not fit.
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "panel_fixture.h"

namespace boardsim::testing {
namespace {

// Checks the notes the panel controller makes when a byte stream breaks its timing or framing
// rules. One table runs steps on the fixture, whose clock moves 4 us with each byte sent, and
// looks for a part of the single note expected. A second table gives absolute times for the waits
// around sleep in and compares the whole list of notes. The last test overfills the note store.
// Each test flushes the panel before it reads the notes, since a memory write still open is judged
// only when something ends it.
struct NoteCase {
    const char* name;
    // Takes the fixture as an argument because the table is built before any fixture exists; the
    // steps then run on the panel and clock of the test under way.
    std::function<void(PanelFixture&)> steps;
    const char* note;  // a part of the one note expected, or nullptr for none
};

// Each case gets a fresh fixture, so its panel has seen no bytes or resets and its clock starts at
// 0.
class ProtocolNotes : public PanelFixture, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ProtocolNotes, RuleBrokenGivesOneNote) {
    const NoteCase& rule = GetParam();
    rule.steps(*this);
    // Ends a memory write that the steps left open; HalfPixelWhenTheRunEnds gets its note only
    // from this call.
    panel.flush(ns);
    if (rule.note == nullptr) {
        // The message is evaluated only when the check fails, which means there is a note, so
        // front() never meets an empty list.
        EXPECT_TRUE(panel.notes().empty()) << panel.notes().front();
        return;
    }
    // The exact count also catches a rule noted twice for one breach. ASSERT rather than EXPECT,
    // because front() below needs a note to be there.
    ASSERT_EQ(panel.notes().size(), 1u);
    EXPECT_NE(panel.notes().front().find(rule.note), std::string::npos) << panel.notes().front();
}

// Expected texts are matched as parts, so some rows leave out the end of the note. Waits after a
// reset pulse count from the moment the line goes high again, not from when it went low.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProtocolNotes,
    ::testing::Values(NoteCase{"CommandsTooSoonAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   f.waitMs(4);
                                   f.command(0xB1, {0x01, 0x2C, 0x2D});
                                   // Sent 4.016 ms after the reset, as the four bytes before it
                                   // took 16 us. It is too soon as well, but the wait is noted
                                   // once per reset.
                                   f.command(0xB2, {0x01, 0x2C, 0x2D});
                               },
                               "command B1 4.000 ms after reset (needs 5 ms)"},
                      NoteCase{"CommandFiveMsAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   // The limit itself is allowed: exactly 5 ms gives no note.
                                   f.waitMs(5);
                                   f.command(0xB1);
                               },
                               nullptr},
                      NoteCase{"CommandTooSoonAfterSoftwareReset",
                               [](PanelFixture& f) {
                                   f.command(command::kSoftwareReset);
                                   // The software reset was sent at 0 and its byte moved the clock
                                   // by 4 us, hence 0.004 ms in the note.
                                   f.command(command::kPixelFormatSet, {0x05});
                               },
                               "command 3A 0.004 ms after reset"},
                      NoteCase{"SleepOutTooSoonAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   // Long enough for the 5 ms that any command needs, so only the
                                   // longer wait of sleep out is broken.
                                   f.waitMs(100);
                                   f.command(command::kSleepOut);
                               },
                               "sleep out 100.000 ms after reset (needs 120 ms)"},
                      NoteCase{"CommandTooSoonAfterSleepOut",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   f.waitMs(120);
                                   f.command(command::kSleepOut);
                                   // The sleep-out byte itself took 4 us, so the next command
                                   // comes at 4.004 ms.
                                   f.waitMs(4);
                                   f.command(command::kDisplayOn);
                                   // Still inside the 5 ms, at 4.008 ms, but it adds no second
                                   // note.
                                   f.command(command::kDisplayOn);
                               },
                               "command 29 4.004 ms after sleep out (needs 5 ms)"},
                      NoteCase{"BytesWhileResetIsLow",
                               [](PanelFixture& f) {
                                   f.panel.setResetLine(false, f.ns);
                                   // Both bytes arrive while the line is low; only the first is
                                   // noted.
                                   f.command(command::kDisplayOn, {0x01});
                               },
                               "byte 29 while reset is low"},
                      NoteCase{"DataBeforeAnyCommand",
                               [](PanelFixture& f) {
                                   f.data({0x12, 0x34});
                               },
                               "data byte 12 with no command before it"},
                      NoteCase{"DataAfterAResetBeforeAnyCommand",
                               [](PanelFixture& f) {
                                   f.command(command::kMemoryWrite);
                                   f.resetPulse();
                                   // Past the 5 ms wait, so that the one fault left is data with
                                   // no command: the reset has dropped the memory write sent
                                   // before it.
                                   f.waitMs(10);
                                   f.data({0xAB});
                               },
                               "data byte AB with no command"},
                      NoteCase{"SixteenBitPixelsInEighteenBitFormat",
                               [](PanelFixture& f) {
                                   // With no pixel format set, the panel is in its 18-bit format
                                   // of 3 bytes per pixel, and the 2 bytes of one 16-bit pixel
                                   // fall short.
                                   f.command(command::kMemoryWrite);
                                   f.pixels565(0xF800, 1);
                                   // Any next command ends the memory write, and the length of its
                                   // data is judged then.
                                   f.command(0x00);
                               },
                               "memory write of 2 bytes does not fit the 18-bit pixel format"},
                      NoteCase{"EighteenBitPixelsInSixteenBitFormat",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   // One and a half pixels of 2 bytes each.
                                   f.data({0xFC, 0xFC, 0xFC});
                                   f.command(0x00);
                               },
                               "memory write of 3 bytes does not fit the 16-bit pixel format"},
                      NoteCase{"HalfPixelWhenTheRunEnds",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   f.data({0xFC});
                               },
                               "memory write of 1 byte does not fit the 16-bit"},
                      NoteCase{"BringUpAndClearKeepEveryRule",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   // 128 x 128 pixels fill the window exactly; the window command
                                   // that follows ends this write at a whole pixel.
                                   f.pixels565(0xFFFF, 128 * 128);
                                   f.window(1, 2, 1, 2);
                                   f.pixels565(0xF800, 1);
                               },
                               nullptr},
                      NoteCase{"TwelveBitPairs",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 128, 129);
                                   // Two pixels share 3 bytes, so these 6 bytes are four whole
                                   // pixels.
                                   f.data({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
                               },
                               nullptr},
                      NoteCase{"TwelveBitSinglePixel",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 1, 2);
                                   // A lone pixel takes 12 of the 16 bits; the low four bits of
                                   // the second byte are left over and draw no note.
                                   f.data({0x12, 0x30});
                                   f.command(0x00);
                               },
                               nullptr},
                      NoteCase{"TwelveBitHalfPixel",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 128, 129);
                                   // Three bytes give two pixels and the fourth holds only 8 of
                                   // the 12 bits of a third. Two bytes over would have fitted, as
                                   // in the case above.
                                   f.data({0x12, 0x34, 0x56, 0x78});
                                   f.command(0x00);
                               },
                               "memory write of 4 bytes does not fit the 12-bit pixel format"}),
    testsupport::CaseName{});

// The waits around sleep in, as timed byte sequences: a sleep-out no sooner than 120 ms after a
// sleep-in, any command no sooner than 5 ms after it. Times count from power-on.
struct TimedStep {
    uint64_t atUs;
    uint8_t command;          // sent at atUs, unless resetPulse
    bool resetPulse = false;  // the reset line low from atUs for 1 ms
};

// The steps must be in order of time and there must be at least one, since the test takes its
// final flush time from the last.
struct SleepWaitCase {
    const char* name;
    std::vector<TimedStep> steps;
    std::vector<std::string> notes;  // all of them, in order
};

class SleepInWaits : public PanelFixture, public ::testing::WithParamInterface<SleepWaitCase> {};

// Sends bytes straight to the panel at the times given, not through the fixture's clock, so no 4
// us per byte creeps into the intervals.
TEST_P(SleepInWaits, NotesEachWaitCutShort) {
    for (const TimedStep& step : GetParam().steps) {
        const uint64_t at = step.atUs * 1000;
        if (step.resetPulse) {
            panel.setResetLine(false, at);
            // The reset's waits start here, 1 ms after the step: a pulse at 1'000 us ends at
            // 2'000, and a command at 4'000 is noted as 2.000 ms after reset.
            panel.setResetLine(true, at + kNsPerMs);
        } else {
            panel.receive(step.command, false, at);
        }
    }
    panel.flush(GetParam().steps.back().atUs * 1000 + kNsPerMs);
    EXPECT_EQ(panel.notes(), GetParam().notes);
}

constexpr uint8_t kIn = command::kSleepIn;
constexpr uint8_t kOut = command::kSleepOut;
constexpr uint8_t kOn = command::kDisplayOn;

// Pairs such as 119'999 and 120'000 us pin each limit to the microsecond. In the two hardware
// reset rows the last command would also be too soon after the sleep-in, at 4 ms and 100 ms, so a
// sleep-in still remembered would show up as an extra note.
INSTANTIATE_TEST_SUITE_P(
    Sleep, SleepInWaits,
    ::testing::Values(
        SleepWaitCase{"SleepOutFiftyMsAfterSleepIn",
                      {{0, kIn}, {50'000, kOut}},
                      {"sleep out 50.000 ms after sleep in (needs 120 ms)"}},
        SleepWaitCase{"SleepOutJustShortOf120Ms",
                      {{0, kIn}, {119'999, kOut}},
                      {"sleep out 119.999 ms after sleep in (needs 120 ms)"}},
        SleepWaitCase{"SleepOut120MsAfterSleepIn", {{0, kIn}, {120'000, kOut}}, {}},
        SleepWaitCase{"CommandOneMsAfterSleepIn",
                      {{0, kIn}, {1'000, kOn}},
                      {"command 29 1.000 ms after sleep in (needs 5 ms)"}},
        SleepWaitCase{"CommandJustShortOfFiveMs",
                      {{0, kIn}, {4'999, kOn}},
                      {"command 29 4.999 ms after sleep in (needs 5 ms)"}},
        SleepWaitCase{"CommandFiveMsAfterSleepIn", {{0, kIn}, {5'000, kOn}}, {}},
        // A sleep-out straight after the sleep-in cuts both waits short.
        SleepWaitCase{"SleepOutOneMsAfterSleepIn",
                      {{0, kIn}, {1'000, kOut}},
                      {"command 11 1.000 ms after sleep in (needs 5 ms)",
                       "sleep out 1.000 ms after sleep in (needs 120 ms)"}},
        // The 5 ms wait is noted once per sleep-in; the next sleep-in counts afresh.
        SleepWaitCase{"CommandWaitNotedOncePerSleepIn",
                      {{0, kIn}, {1'000, kOn}, {2'000, kOn}, {10'000, kIn}, {12'000, kOn}},
                      {"command 29 1.000 ms after sleep in (needs 5 ms)",
                       "command 29 2.000 ms after sleep in (needs 5 ms)"}},
        // A sleep-in is forgotten by a hardware reset: only the reset's own waits are noted.
        SleepWaitCase{"HardwareResetForgetsTheSleepIn",
                      {{0, kIn}, {1'000, 0, true}, {4'000, kOn}},
                      {"command 29 2.000 ms after reset (needs 5 ms)"}},
        SleepWaitCase{"HardwareResetForgetsTheSleepInBeforeSleepOut",
                      {{0, kIn}, {1'000, 0, true}, {100'000, kOut}},
                      {"sleep out 98.000 ms after reset (needs 120 ms)"}}),
    testsupport::CaseName{});

using NoteStore = PanelFixture;

// Each round writes one byte where the 18-bit format needs three, which makes one note. The next
// round's command ends the write, and the flush ends the last. The list stops at kKeptNotes while
// noteCount() goes on to count the five beyond it.
TEST_F(NoteStore, KeepsTheFirstNotesAndCountsThemAll) {
    const unsigned writes = PanelController::kKeptNotes + 5;
    for (unsigned i = 0; i < writes; ++i) {
        command(command::kMemoryWrite);
        data({0x00});
    }
    panel.flush(ns);
    EXPECT_EQ(panel.notes().size(), PanelController::kKeptNotes);
    EXPECT_EQ(panel.noteCount(), writes);
}

}  // namespace
}  // namespace boardsim::testing
