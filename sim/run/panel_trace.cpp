// SPDX-License-Identifier: MIT
#include "panel_trace.h"

#include <cerrno>

namespace boardsim {
namespace {

// Turns each panel event into one complete line of text and hands it to put, where all writing
// happens and where the first failure silences what follows. Times are cut, not rounded: 1999 ns
// prints as 1.
std::string microseconds(uint64_t ns) {
    return std::to_string(ns / 1000);
}

void appendHex(std::string& line, uint8_t byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    line += ' ';
    line += kHex[byte >> 4];
    line += kHex[byte & 0xF];
}

}  // namespace

void PanelTrace::put(const std::string& line) {
    if (failure_ != 0) {
        return;
    }
    // A failing write may leave errno untouched, so it is cleared first and EIO stands in for 0,
    // which would mean no failure.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::ferror(out_)) {
        failure_ = errno != 0 ? errno : EIO;
    }
}

void PanelTrace::onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                           uint32_t dataBytes) {
    std::string line = microseconds(startNs);
    appendHex(line, command);
    if (command == command::kMemoryWrite) {
        line += " [" + std::to_string(dataBytes) + "]\n";
        put(line);
        return;
    }
    for (uint8_t byte : parameters) {
        appendHex(line, byte);
    }
    // dataBytes counts what followed the command, parameters holds only the bytes kept.
    if (dataBytes > parameters.size()) {
        line += " ... [" + std::to_string(dataBytes) + "]";
    }
    line += '\n';
    put(line);
}

void PanelTrace::onResetPulse(uint64_t ns) {
    put(microseconds(ns) + " reset\n");
}

void PanelTrace::onNote(uint64_t ns, std::string_view text) {
    std::string line = microseconds(ns) + " note: ";
    line += text;
    line += '\n';
    put(line);
}

}  // namespace boardsim
