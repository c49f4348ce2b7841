// SPDX-License-Identifier: MIT
// The panel's bus as the kernel traced it inside the virtual machine, turned back into the
// simulator's replay stream. The trace is the text of tracefs's "trace" file (all CPUs merged in
// time order) holding four kinds of event:
//   a kprobe on spi-gpio's word routine   "... word=0x2a bits=8": one word shifted out, high
//                                         byte first (8, 16, 24 or 32 bits)
//   gpio:gpio_value (sets only)           "NNN set V": the D/C or reset line driven
//   a kprobe on gpio-sim's direction_output "... offset=N value=V": a line of the header's chip
//                                         requested as an output at that level (gpio_value
//                                         does not see it)
//   tracing_mark_write                    "cut NAME": a moment the test marked
// A byte is a command when D/C was low as it began, data when high. A reset pulse is a low
// level of the reset line that ends high again; the stream gets its "reset" as it ends. Before
// the program drives it the reset line is high, as the panel's pull-up holds it, so a request
// at a low level starts a pulse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kernelvm {

struct BusItem {
    enum class Kind { Command, Data, Reset };
    Kind kind;
    uint8_t byte;  // Command and Data
};

struct BusCut {
    std::string name;
    std::size_t items = 0;  // the stream's first items before the cut
    std::size_t bytes = 0;  // the bytes among them
};

struct BusTrace {
    std::vector<BusItem> items;
    // The time of each byte in microseconds, in the order sent.
    std::vector<uint64_t> byteTimes;
    std::vector<BusCut> marks;
    unsigned resetPulses = 0;
    bool resetHeldLow = false;  // the trace ends with the reset line low
};

struct BusLines {
    unsigned base;  // the header chip's first global GPIO number
    static constexpr unsigned kDcOffset = 25;
    static constexpr unsigned kResetOffset = 27;
    unsigned dc() const { return base + kDcOffset; }
    unsigned reset() const { return base + kResetOffset; }
};

// Reads the trace text. A line of another event, a header or comment line is skipped; an event
// of the four kinds that cannot be read, a word that is not whole bytes, or a byte before D/C was
// ever driven is an error: false, with the line's number and why in error.
bool decodeBusTrace(std::string_view text, BusLines lines, BusTrace& trace, std::string& error);

// The cut after the first `bytes` bytes (and the resets before the next byte).
BusCut cutAtBytes(const BusTrace& trace, std::string name, std::size_t bytes);

// The replay stream of the first `items` items: "reset", "c XX", "d XX XX ..." lines.
std::string replayStream(const BusTrace& trace, std::size_t items);

}  // namespace kernelvm
