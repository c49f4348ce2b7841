// SPDX-License-Identifier: MIT
// The trace: one line per command, reset pulse and note, in the controller's own words.
#include <cstdio>
#include <string>

#include "panel_fixture.h"
#include "panel_trace.h"

namespace boardsim::testing {
namespace {

// Compares what a PanelTrace listening to the fixture's panel prints with the exact text expected.
// Each test sets the clock with at(), sends bytes through the fixture, calls panel.flush() for the
// command still pending and reads the result back with text(). The trace and text() share one
// temporary file.
class TraceTest : public PanelFixture {
  public:
    TraceTest() : file(std::tmpfile()), trace(file) { panel.addListener(&trace); }
    ~TraceTest() override {
        // Detached before the file closes, so the panel cannot reach a trace whose stream is gone.
        panel.removeListener(&trace);
        std::fclose(file);
    }

    // Sets the clock outright, dropping the 4 us that each sent byte added; at(101'000) gives
    // 101,000,000 ns, printed as 101000.
    void at(uint64_t microseconds) { ns = microseconds * 1000; }

    std::string text() {
        std::fflush(file);
        std::rewind(file);
        std::string all;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            all.push_back(static_cast<char>(c));
        }
        return all;
    }

    std::FILE* file;
    PanelTrace trace;
};

TEST_F(TraceTest, CommandsResetsAndNotesInOrder) {
    ASSERT_NE(file, nullptr);
    panel.setResetLine(false, 0);
    panel.setResetLine(true, 1'000'000);
    at(101'000);
    command(command::kPixelFormatSet, {0x05});
    at(102'000);
    command(0xB1, {0x01, 0x2C, 0x2D});
    at(103'000);
    command(command::kMemoryWrite);
    data({0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F});
    at(104'000);
    command(command::kSleepOut);
    at(104'500);
    // The sleep out line is held until the next command or flush, so this note at 104500 prints
    // ahead of the line stamped 104000.
    panel.note(ns, "byte 5A sampled on the wrong clock edge");
    at(300'000);
    command(command::kColumnAddressSet, {0x00, 0x01, 0x00, 0x80});
    panel.flush(ns);
    EXPECT_EQ(text(),
              "1000 reset\n"
              "101000 3A 05\n"
              "102000 B1 01 2C 2D\n"
              "103000 2C [6]\n"
              "104000 note: sleep out 103.000 ms after reset (needs 120 ms)\n"
              "104500 note: byte 5A sampled on the wrong clock edge\n"
              "104000 11\n"
              "300000 2A 00 01 00 80\n");
}

TEST_F(TraceTest, FlushReportsAndLaterBytesContinueTheCommand) {
    at(1'000);
    command(command::kMemoryWrite);
    data({0xFF, 0xFF, 0xFF});
    panel.flush(ns);
    panel.flush(ns);  // nothing new: no line
    // The count restarts after a flush and the new line takes the time of the first later byte:
    // [6] at 2000, not [9] at 1000.
    at(2'000);
    data({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    at(3'000);
    command(command::kDisplayOn);
    panel.flush(ns);
    EXPECT_EQ(text(),
              "1000 2C [3]\n"
              "2000 2C [6]\n"
              "3000 29\n");
}

TEST_F(TraceTest, LongParameterListsShowTheKeptBytesAndTheCount) {
    const unsigned count = PanelController::kKeptParameters + 6;
    std::string expected = "5 E0";
    at(5);
    send(0xE0, false);
    for (unsigned i = 0; i < count; ++i) {
        send(static_cast<uint8_t>(i), true);
        if (i < PanelController::kKeptParameters) {
            // A space, two digits and the terminating NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", i);
            expected += hex;
        }
    }
    panel.flush(ns);
    EXPECT_EQ(text(), expected + " ... [" + std::to_string(count) + "]\n");
}

}  // namespace
}  // namespace boardsim::testing
