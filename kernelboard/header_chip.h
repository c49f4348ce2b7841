// SPDX-License-Identifier: MIT
// Finds the GPIO chip of the 40-pin header by its label over every /dev/gpiochip*: chip numbers
// differ between boards and kernels, labels do not.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "board_error.h"

namespace kernelboard {

// Pi 1-3 and Zero, Pi 4 family, Pi 5 family.
inline constexpr std::array<std::string_view, 3> kHeaderChipLabels = {
    "pinctrl-bcm2835", "pinctrl-bcm2711", "pinctrl-rp1"};

struct HeaderChip {
    int fd = -1;
    char path[32] = {};
};

// What a search for the header's chip found.
struct ChipSearch {
    enum Outcome : uint8_t { Found, NoneFound, Denied, ListFailed } outcome = NoneFound;
    char deniedPath[32] = {};  // Denied: the lowest-numbered chip that may not be opened
    int error = 0;             // ListFailed: errno
};

// Opens the header's chip (lowest number if several match) and says nothing; the caller closes
// chip.fd.
ChipSearch searchHeaderChip(HeaderChip& chip);
// The same, with the error that says why none was opened.
lcdboard::BoardError openHeaderChip(HeaderChip& chip);

}  // namespace kernelboard
