// SPDX-License-Identifier: MIT
#include "wire_fixture.h"

#include <cstdio>

namespace wire {

namespace {

// A byte as text after its prefix, e.g. "c2A" (written at once: g++ 12 at -O3 sees a false
// overlap in prefix + string).
std::string coded(const char* prefix, unsigned value) {
    // Room for a two-character prefix, the eight hex digits of the largest 32-bit value and the
    // ending zero: eleven in all.
    char text[16];
    std::snprintf(text, sizeof text, "%s%02X", prefix, value);
    return text;
}

}  // namespace

std::string byteText(const boardsim::ByteRecord& byte) {
    // The data flag picks the letter and the reached flag decides on the "!", so a lost data byte
    // 2A reads "!d2A".
    const char* prefix = byte.data ? (byte.reached ? "d" : "!d") : (byte.reached ? "c" : "!c");
    return coded(prefix, byte.wire);
}

std::string callText(const boardsim::CallRecord& call) {
    using boardsim::Call;
    const std::string a = std::to_string(call.a);
    const std::string b = std::to_string(call.b);
    // There is no default branch, so a compiler can warn when a new kind of call has no text here.
    // The "?" after the switch covers a value outside the enumeration.
    switch (call.call) {
        case Call::Init:
            return "init " + b;
        case Call::Close:
            return "close";
        case Call::GpioFsel:
            return "f" + a + "=" + b;
        case Call::GpioWrite:
            return "w" + a + "=" + b;
        case Call::GpioLev:
            return "r" + a + "=" + b;
        case Call::Delay:
            return "delay " + a;
        case Call::SpiBegin:
            return "spibegin " + b;
        case Call::SpiEnd:
            return "spiend";
        case Call::SpiSetBitOrder:
            return "bitorder " + a;
        case Call::SpiSetDataMode:
            return "mode " + a;
        case Call::SpiSetClockDivider:
            return "divider " + a;
        case Call::SpiChipSelect:
            return "cs " + a;
        case Call::SpiSetChipSelectPolarity:
            return "cspol " + a + "," + b;
    }
    return "?";
}

std::vector<std::string> bytes() {
    std::vector<std::string> text;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        text.push_back(byteText(byte));
    }
    return text;
}

std::vector<std::string> events() {
    const auto& calls = boardsim::callLog();
    const auto& sent = boardsim::byteLog();
    std::vector<std::string> text;
    std::size_t c = 0;
    std::size_t s = 0;
    while (c < calls.size() || s < sent.size()) {
        // On equal times the call goes first, so a write of the data/command line stands before
        // the byte it applies to. The merge relies on each log being in time order; once one runs
        // out, the rest of the other follows.
        if (s == sent.size() || (c < calls.size() && calls[c].ns <= sent[s].ns)) {
            text.push_back(callText(calls[c++]));
        } else {
            text.push_back(byteText(sent[s++]));
        }
    }
    return text;
}

std::vector<std::string> expectedBytes(std::initializer_list<Command> commands) {
    std::vector<std::string> text;
    for (const Command& command : commands) {
        text.push_back(coded("c", command.command));
        for (uint8_t parameter : command.parameters) {
            text.push_back(coded("d", parameter));
        }
    }
    return text;
}

std::vector<std::string> expectedEvents(const std::vector<Command>& commands) {
    std::vector<std::string> text;
    for (const Command& command : commands) {
        // The line goes low for the command and is written high again for each parameter: {0xB4,
        // {0x07}} becomes w25=0, cB4, w25=1, d07.
        text.push_back("w25=0");
        text.push_back(coded("c", command.command));
        for (uint8_t parameter : command.parameters) {
            text.push_back("w25=1");
            text.push_back(coded("d", parameter));
        }
    }
    return text;
}

std::vector<std::string> windowBytes(uint8_t x0, uint8_t x1, uint8_t y0, uint8_t y1) {
    // Each range is two 16-bit addresses whose high bytes are zero, with an inclusive end. The
    // closing 0x2C has no parameters here; the pixel bytes come after it.
    return expectedBytes({{0x2A, {0x00, x0, 0x00, x1}}, {0x2B, {0x00, y0, 0x00, y1}}, {0x2C, {}}});
}

void WireTest::SetUp() {
    QuietBoardTest::SetUp();
    // The driver's record is a global that outlives a test, so without this a size or offset from
    // an earlier test would still be there.
    sLCD_DIS = {};
}

void WireTest::TearDown() {
    QuietBoardTest::TearDown();
    sLCD_DIS = {};
}

}  // namespace wire
