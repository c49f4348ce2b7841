// SPDX-License-Identifier: MIT
// The device tree's root compatible list, read whole or not at all: a list cut short could end in
// a known SoC's name that is only the start of another's.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace socguard {

// Far above any board's list (some tens of bytes); a longer one is not read.
inline constexpr std::size_t kCompatibleLimit = 4096;

enum class CompatibleStatus {
    Read,        // text holds the whole list
    Absent,      // no such file: not a device-tree board
    NotRegular,  // a FIFO, a device, a folder, ...: never opened for reading
    TooLong,     // longer than kCompatibleLimit
    Unreadable,  // opening or reading failed: error says why
};

struct CompatibleList {
    CompatibleStatus status;
    std::string_view text{};  // within the caller's buffer
    int error = 0;            // errno, for Unreadable
};

// One byte more than the limit, to see a longer list.
using CompatibleBuffer = std::array<char, kCompatibleLimit + 1>;

// Reads the file at path without waiting on it (a FIFO is refused, not opened).
CompatibleList readCompatibleFile(const char* path, CompatibleBuffer& buffer);
// Reads what an open descriptor gives, to its end.
CompatibleList readCompatible(int fd, CompatibleBuffer& buffer);

}  // namespace socguard
