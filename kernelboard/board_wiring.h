// SPDX-License-Identifier: MIT
// The board's wiring as this backend sees it: the lines it requests from the header's GPIO chip
// (BCM numbers, which are the chip's line offsets) and the SPI0 lines it must leave to the
// kernel's SPI driver.
#pragma once

#include <array>
#include <cstdint>

namespace kernelboard {

// Data/command, reset and backlight, then the joystick and the three keys.
inline constexpr std::array<uint8_t, 11> kBoardLines = {25, 27, 24, 6, 19, 5, 26, 13, 21, 20, 16};
// The eight inputs are the lines from this index on.
inline constexpr std::size_t kFirstInputLine = 3;

// MOSI, MISO, SCLK, CE0 and CE1 belong to the kernel's SPI0 driver; CE0 selects the panel.
inline constexpr bool isSpi0Line(uint8_t pin) {
    return pin >= 7 && pin <= 11;
}

// The line's index in kBoardLines, or -1 for a line the board does not use.
inline constexpr int boardLineIndex(uint8_t pin) {
    for (std::size_t i = 0; i < kBoardLines.size(); ++i) {
        if (kBoardLines[i] == pin) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

static_assert(boardLineIndex(8) < 0 && boardLineIndex(16) == 10);

}  // namespace kernelboard
