// SPDX-License-Identifier: MIT
// Protocol notes: the timing rules, stray bytes and pixel formats that do not fit.
#include <functional>
#include <string>

#include "case_name.h"
#include "panel_fixture.h"

namespace boardsim::testing {
namespace {

struct NoteCase {
    const char* name;
    std::function<void(PanelFixture&)> steps;
    const char* note;  // a part of the one note expected, or nullptr for none
};

class ProtocolNotes : public PanelFixture, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ProtocolNotes, RuleBrokenGivesOneNote) {
    const NoteCase& rule = GetParam();
    rule.steps(*this);
    // Ends the run at the current time. A memory write is judged only when something ends it, so
    // the cases that leave one open rely on this call.
    panel.flush(ns);
    if (rule.note == nullptr) {
        EXPECT_TRUE(panel.notes().empty()) << panel.notes().front();
        return;
    }
    // ASSERT, since front() on an empty list is undefined. The exact count matters as much as the
    // text: several cases break a rule twice and still expect a single note.
    ASSERT_EQ(panel.notes().size(), 1u);
    EXPECT_NE(panel.notes().front().find(rule.note), std::string::npos) << panel.notes().front();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProtocolNotes,
    ::testing::Values(NoteCase{"CommandsTooSoonAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   f.waitMs(4);
                                   f.command(0xB1, {0x01, 0x2C, 0x2D});
                                   // Also inside the 5 ms, yet this reset has already been
                                   // reported once, by B1.
                                   f.command(0xB2, {0x01, 0x2C, 0x2D});
                               },
                               "command B1 4.000 ms after reset (needs 5 ms)"},
                      NoteCase{"CommandFiveMsAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   // The limit is inclusive: exactly 5 ms earns no note.
                                   f.waitMs(5);
                                   f.command(0xB1);
                               },
                               nullptr},
                      NoteCase{"CommandTooSoonAfterSoftwareReset",
                               [](PanelFixture& f) {
                                   // The fixture's clock moves on 4 microseconds after each byte,
                                   // so the next command comes 0.004 ms after this one. The reset
                                   // command starts a wait just as a pulse does.
                                   f.command(command::kSoftwareReset);
                                   f.command(command::kPixelFormatSet, {0x05});
                               },
                               "command 3A 0.004 ms after reset"},
                      NoteCase{"SleepOutTooSoonAfterReset",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   // Long enough for other commands, which need 5 ms, but sleep
                                   // out has a longer wait of its own.
                                   f.waitMs(100);
                                   f.command(command::kSleepOut);
                               },
                               "sleep out 100.000 ms after reset (needs 120 ms)"},
                      NoteCase{"CommandTooSoonAfterSleepOut",
                               [](PanelFixture& f) {
                                   f.resetPulse();
                                   // Exactly 120 ms satisfies the reset rule, so the one note
                                   // comes from the sleep out rule.
                                   f.waitMs(120);
                                   f.command(command::kSleepOut);
                                   f.waitMs(4);
                                   f.command(command::kDisplayOn);
                                   // Sent 4.008 ms after sleep out, still too soon, but not
                                   // reported again.
                                   f.command(command::kDisplayOn);
                               },
                               "command 29 4.004 ms after sleep out (needs 5 ms)"},
                      NoteCase{"BytesWhileResetIsLow",
                               [](PanelFixture& f) {
                                   f.panel.setResetLine(false, f.ns);
                                   // Two bytes arrive during reset; the single note names the
                                   // first.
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
                                   // Opens a write that the reset has to forget; otherwise 0xAB
                                   // would be taken as pixel data.
                                   f.command(command::kMemoryWrite);
                                   f.resetPulse();
                                   f.waitMs(10);
                                   f.data({0xAB});
                               },
                               "data byte AB with no command"},
                      NoteCase{"SixteenBitPixelsInEighteenBitFormat",
                               [](PanelFixture& f) {
                                   // No bring-up here, so the 18-bit power-on format holds and a
                                   // pixel needs three bytes.
                                   f.command(command::kMemoryWrite);
                                   f.pixels565(0xF800, 1);
                                   f.command(0x00);
                               },
                               "memory write of 2 bytes does not fit the 18-bit pixel format"},
                      NoteCase{"EighteenBitPixelsInSixteenBitFormat",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   // Makes one whole 16-bit pixel and leaves a spare byte, which
                                   // is what the note reports.
                                   f.data({0xFC, 0xFC, 0xFC});
                                   f.command(0x00);
                               },
                               "memory write of 3 bytes does not fit the 16-bit pixel format"},
                      NoteCase{"HalfPixelWhenTheRunEnds",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   // No command follows, so the flush in the test body is what
                                   // ends this write.
                                   f.data({0xFC});
                               },
                               "memory write of 1 byte does not fit the 16-bit"},
                      NoteCase{"BringUpAndClearKeepEveryRule",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68);
                                   f.window(1, 2, 128, 129);
                                   // 32768 bytes, an even number that leaves nothing over. The
                                   // next window ends this write, and the flush ends the last one.
                                   f.pixels565(0xFFFF, 128 * 128);
                                   f.window(1, 2, 1, 2);
                                   f.pixels565(0xF800, 1);
                               },
                               nullptr},
                      NoteCase{"TwelveBitPairs",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 128, 129);
                                   // Two groups of three bytes, four pixels in all.
                                   f.data({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
                               },
                               nullptr},
                      NoteCase{"TwelveBitSinglePixel",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 1, 2);
                                   // A lone 12-bit pixel takes a byte and a half; the low half of
                                   // the second byte is padding and earns no note.
                                   f.data({0x12, 0x30});
                                   f.command(0x00);
                               },
                               nullptr},
                      NoteCase{"TwelveBitHalfPixel",
                               [](PanelFixture& f) {
                                   f.bringUp(0x68, kPixelFormat12);
                                   f.window(1, 2, 128, 129);
                                   // Three bytes hold two pixels, and the fourth holds only eight
                                   // of the next twelve bits. One byte over gives a note, while
                                   // two bytes over, as in the case above, make a pixel.
                                   f.data({0x12, 0x34, 0x56, 0x78});
                                   f.command(0x00);
                               },
                               "memory write of 4 bytes does not fit the 12-bit pixel format"}),
    testsupport::CaseName{});

using NoteStore = PanelFixture;

TEST_F(NoteStore, KeepsTheFirstNotesAndCountsThemAll) {
    // Five more than are kept, so the stored list and the count must differ.
    const unsigned writes = PanelController::kKeptNotes + 5;
    for (unsigned i = 0; i < writes; ++i) {
        command(command::kMemoryWrite);
        // One byte never fills an 18-bit pixel. The next memory write command ends the attempt and
        // gives its note; the last attempt gets its note from the flush, without which the count
        // would be one short.
        data({0x00});
    }
    panel.flush(ns);
    EXPECT_EQ(panel.notes().size(), PanelController::kKeptNotes);
    EXPECT_EQ(panel.noteCount(), writes);
}

}  // namespace
}  // namespace boardsim::testing
