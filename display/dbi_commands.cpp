// SPDX-License-Identifier: MIT
#include "dbi_commands.h"

#include <algorithm>
#include <array>

namespace lcdboard::display {
namespace {

// Gathers a panel's commands in memory and turns them into a file: command opens an entry,
// parameter appends to the latest one, waitMs adds entries of its own, and file writes the header
// and then the entries in call order.
constexpr std::array<uint8_t, 15> kMagic = {'M', 'I', 'P', 'I', ' ', 'D', 'B', 'I',
                                            0,   0,   0,   0,   0,   0,   0};
constexpr uint8_t kVersion = 1;
// The command set's "no operation", which the format takes as a wait.
constexpr uint8_t kWait = 0x00;
constexpr uint32_t kLongestWaitMs = 255;

}  // namespace

void DbiCommands::command(uint8_t byte) {
    entries_.push_back({byte, {}});
}

bool DbiCommands::parameter(uint8_t byte) {
    // A wait carries exactly one parameter, its length, so a byte sent after one is refused rather
    // than appended to it.
    if (entries_.empty() || entries_.back().command == kWait) {
        return false;
    }
    entries_.back().parameters.push_back(byte);
    return true;
}

void DbiCommands::waitMs(uint32_t ms) {
    if (entries_.empty()) {
        return;
    }
    while (ms > 0) {
        // The length has to fit one byte, so 600 ms becomes waits of 255, 255 and 90.
        const uint32_t part = std::min(ms, kLongestWaitMs);
        entries_.push_back({kWait, {static_cast<uint8_t>(part)}});
        ms -= part;
    }
}

std::vector<uint8_t> DbiCommands::file(std::string& error) const {
    if (entries_.empty()) {
        error = "no command was sent";
        return {};
    }
    std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
    bytes.push_back(kVersion);
    for (const Entry& entry : entries_) {
        // The count is stored in one byte: 256 would be written as 0, and a reader would take the
        // parameters for commands.
        if (entry.parameters.size() > 255) {
            error = "a command with more than 255 parameters";
            return {};
        }
        bytes.push_back(entry.command);
        bytes.push_back(static_cast<uint8_t>(entry.parameters.size()));
        bytes.insert(bytes.end(), entry.parameters.begin(), entry.parameters.end());
    }
    return bytes;
}

}  // namespace lcdboard::display
