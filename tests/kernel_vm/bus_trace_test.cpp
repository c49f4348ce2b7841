// SPDX-License-Identifier: MIT
// The bus decoder on traces written by hand in the format of tracefs's "trace" file.
#include <gtest/gtest.h>

#include <string>

#include "bus_trace.h"

namespace {

using kernelvm::BusTrace;

// The chip's first line has number 512, so the D/C line is 512 + 25 = 537 and reset is 512 + 27 =
// 539. The gpio_value events below carry these global numbers, while the line_output events carry
// the bare offsets 25 and 27; both must keep naming the same two lines.
constexpr kernelvm::BusLines kLines{512};  // D/C 537, reset 539

constexpr const char* kHeader =
    "# tracer: nop\n"
    "#\n"
    "# entries-in-buffer/entries-written: 9/9   #P:2\n"
    "#           TASK-PID     CPU#  |||||  TIMESTAMP  FUNCTION\n"
    "#              | |         |   |||||     |         |\n";

// The word's value is passed as text, so that a test can write it short ("0x5"), too large or
// unreadable ("zz"). Each helper ends its line with a newline, so events can simply be joined.
std::string word(const char* time, const char* hex, int bits = 8) {
    return std::string(" lcd_demo_kernel-95      [001] d..1.    ") + time +
           ": spi_word: (spi_gpio_txrx_word_mode0+0x0/0xe0 [spi_gpio]) word=" + hex +
           " bits=" + std::to_string(bits) + "\n";
}

// Takes the global number of the line, not its offset on the chip.
std::string line(const char* time, unsigned gpio, int value) {
    return std::string(" lcd_demo_kernel-95      [000] .....    ") + time +
           ": gpio_value: " + std::to_string(gpio) + " set " + std::to_string(value) + "\n";
}

// A text of the form "cut NAME" becomes an entry in the trace's marks, under NAME.
std::string mark(const char* time, const char* text) {
    return std::string("              sh-1       [001] .....    ") + time +
           ": tracing_mark_write: " + text + "\n";
}

// Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed decode the test therefore goes on with whatever the trace holds, and the
// decoder's message is in the output.
BusTrace decoded(const std::string& text) {
    BusTrace trace;
    std::string error;
    EXPECT_TRUE(kernelvm::decodeBusTrace(text, kLines, trace, error)) << error;
    return trace;
}

// One bring-up: the reset line requested low and raised (one pulse), a command with D/C low, its
// parameters with D/C high, a mark, then a second command. Other events and lines are skipped.
TEST(BusTrace, BytesTaggedWithDcAtTheirStartAndOneResetPulse) {
    // GPIO 536 (512 + 24) is neither of the two lines, so its change must leave no trace in the
    // result, just like the spi_setup event.
    const std::string text =
        kHeader + line("10.000001", 539, 0) + line("10.000002", 537, 0) +
        line("10.000003", 512 + 24, 1) + line("10.100000", 539, 1) + word("10.300000", "0x11") +
        "     kworker/0:1-20      [000] .....    10.300001: spi_setup: spi0.0 setup mode 0\n" +
        word("10.400000", "0x3a") + line("10.400001", 537, 1) + word("10.400002", "0x5") +
        mark("10.400003", "cut first") + line("10.400004", 537, 0) + word("12.000000", "0x29");
    const BusTrace trace = decoded(text);
    EXPECT_EQ(trace.resetPulses, 1u);
    EXPECT_FALSE(trace.resetHeldLow);
    EXPECT_EQ(kernelvm::replayStream(trace, trace.items.size()), "reset\nc 11\nc 3A\nd 05\nc 29\n");
    ASSERT_EQ(trace.marks.size(), 1u);
    EXPECT_EQ(trace.marks[0].name, "first");
    // The bytes 11, 3A and 05 come before the mark, 29 after it.
    EXPECT_EQ(trace.marks[0].bytes, 3u);
    EXPECT_EQ(kernelvm::replayStream(trace, trace.marks[0].items), "reset\nc 11\nc 3A\nd 05\n");
    // Times are in microseconds: from the last byte before the mark, at 10.400002 s, to the one
    // after it, at 12.000000 s, is 1.599998 s.
    EXPECT_EQ(trace.byteTimes.back() - trace.byteTimes[2], 1'599'998u);
}

// The start as the kernel backend made it before its lines were requested high: the reset line
// requested low (a pulse), raised, then pulsed by the bring-up (a second one).
TEST(BusTrace, EachLowLevelThatEndsHighIsAPulse) {
    // The second low at 1.100001 repeats the level and starts no new pulse. The last low at
    // 1.300000 never rises, so it counts only as reset held low and adds no "reset" to the stream.
    const std::string text = kHeader + line("1.000000", 539, 0) + line("1.000001", 539, 1) +
                             line("1.000002", 537, 0) + word("1.000003", "0x01") +
                             line("1.100000", 539, 0) + line("1.100001", 539, 0) +
                             line("1.200000", 539, 1) + line("1.300000", 539, 0);
    const BusTrace trace = decoded(text);
    EXPECT_EQ(trace.resetPulses, 2u);
    EXPECT_TRUE(trace.resetHeldLow);
    EXPECT_EQ(kernelvm::replayStream(trace, trace.items.size()), "reset\nc 01\nreset\n");
}

// Takes the offset on the chip, unlike line(): offset 27 here is GPIO 539 there.
std::string request(const char* time, unsigned offset, int value) {
    return std::string(" lcd_demo_kernel-95      [000] .....    ") + time +
           ": line_output: (gpio_sim_direction_output+0x0/0x90 [gpio_sim]) "
           "chip=\"pinctrl-bcm2711\" offset=" +
           std::to_string(offset) + " value=" + std::to_string(value) + "\n";
}

// The lines requested as outputs: the reset line at a low level starts a pulse (it was high
// before), at a high level none; D/C requested low makes the first byte a command.
TEST(BusTrace, OutputRequestsDriveTheLines) {
    // The request at offset 27 pulls reset low and the first gpio_value raises it, which completes
    // one pulse; the low and high that follow make the second.
    const std::string low = kHeader + request("1.000000", 27, 0) + request("1.000000", 25, 0) +
                            line("1.000001", 539, 1) + line("1.000002", 539, 0) +
                            line("1.000003", 539, 1) + word("1.000004", "0x01");
    const BusTrace twice = decoded(low);
    EXPECT_EQ(twice.resetPulses, 2u);
    EXPECT_EQ(kernelvm::replayStream(twice, twice.items.size()), "reset\nreset\nc 01\n");

    // With both lines requested high, only the later low and high count as a pulse, and the byte
    // is data although no gpio_value event ever set D/C.
    const std::string high = kHeader + request("1.000000", 27, 1) + request("1.000000", 25, 1) +
                             line("1.000002", 539, 0) + line("1.000003", 539, 1) +
                             word("1.000004", "0x01");
    const BusTrace once = decoded(high);
    EXPECT_EQ(once.resetPulses, 1u);
    EXPECT_EQ(kernelvm::replayStream(once, once.items.size()), "reset\nd 01\n");

    BusTrace trace;
    std::string error;
    EXPECT_FALSE(kernelvm::decodeBusTrace(
        kHeader + std::string(" x-1 [000] ..... 1.000000: line_output: offset=x value=0\n"), kLines,
        trace, error));
    EXPECT_EQ(error, "line 6: an output request without a readable offset=N and value=V");
}

// Pixels as 16-bit words (the DRM driver's, where the controller takes them): high byte first.
TEST(BusTrace, WiderWordsAreTheirBytesHighFirst) {
    // The bits field decides how many bytes a word gives, not the digits written: 0x7e0 with 16
    // bits is 07 E0, with its leading zero kept.
    const std::string text = kHeader + line("1.000000", 537, 0) + word("1.000001", "0x2c") +
                             line("1.000002", 537, 1) + word("1.000003", "0xf81f", 16) +
                             word("1.000004", "0x7e0", 16);
    const BusTrace trace = decoded(text);
    EXPECT_EQ(kernelvm::replayStream(trace, trace.items.size()), "c 2C\nd F8 1F 07 E0\n");
    // One command byte and two words of two bytes each: every byte has its own entry in the times,
    // even when it shares a word.
    EXPECT_EQ(trace.byteTimes.size(), 5u);
}

TEST(BusTrace, LongDataRunsAreSplitIntoLinesOf32Bytes) {
    // 33 bytes are one more than a line holds, so the last one must open a second line with its
    // own "d". They all share one time stamp, which the decoder accepts.
    std::string text = std::string(kHeader) + line("1.000000", 537, 1);
    for (int i = 0; i < 33; ++i) {
        text += word("1.000001", "0xab");
    }
    const BusTrace trace = decoded(text);
    std::string want = "d";
    for (int i = 0; i < 32; ++i) {
        want += " AB";
    }
    EXPECT_EQ(kernelvm::replayStream(trace, trace.items.size()), want + "\nd AB\n");
}

// A cut after N bytes keeps the resets that came before the next byte.
TEST(BusTrace, CutsAtByteCounts) {
    const std::string text = kHeader + line("1.000000", 537, 0) + word("1.000001", "0x01") +
                             line("1.000002", 539, 0) + line("1.000003", 539, 1) +
                             word("1.000004", "0x02") + word("1.000005", "0x03");
    const BusTrace trace = decoded(text);
    // The reset lies between the first and second byte, so a cut after one byte includes it, while
    // a cut after none is empty. The D/C change at the start adds nothing to the stream.
    struct Case {
        std::size_t bytes;
        const char* stream;
    } cases[] = {{0, ""},
                 {1, "c 01\nreset\n"},
                 {2, "c 01\nreset\nc 02\n"},
                 {3, "c 01\nreset\nc 02\nc 03\n"}};
    for (const Case& c : cases) {
        const kernelvm::BusCut cut = kernelvm::cutAtBytes(trace, "x", c.bytes);
        EXPECT_EQ(cut.bytes, c.bytes);
        EXPECT_EQ(kernelvm::replayStream(trace, cut.items), c.stream) << c.bytes << " bytes";
    }
}

TEST(BusTrace, UnreadableEventsAreErrorsNamingTheLine) {
    const std::string dcHigh = line("1.000000", 537, 1);
    // The range cases sit just past the limit: 0x100 is 256, one above the 255 of 8 bits, and
    // 0x10000 is one above 0xFFFF. The time stamp 1.00000 is refused because it has five decimals
    // where the other events have six.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {word("1.000001", "0x01"), "line 1: a byte before the D/C line was driven"},
        {dcHigh + word("1.000001", "0x01", 9), "line 2: a word of 9 bits; the panel takes bytes"},
        {dcHigh + word("1.000001", "0x100"), "line 2: a word above its 8 bits"},
        {dcHigh + word("1.000001", "0x10000", 16), "line 2: a word above its 16 bits"},
        {dcHigh + word("1.000001", "0x01", 0), "line 2: a word of 0 bits; the panel takes bytes"},
        {dcHigh + word("1.000001", "0x01", 40), "line 2: a word of 40 bits; the panel takes bytes"},
        {dcHigh + word("1.000001", "zz"),
         "line 2: a word event without a readable word=0x.. and bits=N"},
        {" x-1 [000] ..... 1.000000: gpio_value: 537 put 1\n",
         "line 1: a gpio_value event that does not read \"GPIO set|get VALUE\""},
        {" x-1 [000] ..... 1.00000: gpio_value: 537 set 1\n",
         "line 1: no time stamp and event name"},
        {"CPU:0 [LOST 12 EVENTS]\n", "line 1: not an event line"},
        {"garbage\n", "line 1: not an event line"},
        {mark("1.000000", "cut "), "line 1: a cut mark without a name"},
    };
    for (const Case& c : cases) {
        BusTrace trace;
        std::string error;
        EXPECT_FALSE(kernelvm::decodeBusTrace(c.text, kLines, trace, error)) << c.text;
        EXPECT_EQ(error, c.why) << c.text;
    }
}

}  // namespace
