// SPDX-License-Identifier: MIT
// The failures of this backend as errors that say the cause and the remedy, for the program to
// give after its name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_error.h"

namespace kernelboard {

using lcdboard::BoardError;

inline constexpr const char* kSpidevPath = "/dev/spidev0.0";

// The causes and remedies the errors below give, for other tools that name them too.
inline constexpr const char* kNoHeaderChipCause =
    "none of /dev/gpiochip* is labelled pinctrl-bcm2835 (Pi 1-3, Zero), pinctrl-bcm2711 (Pi 4, "
    "400, CM4) or pinctrl-rp1 (Pi 5, 500, CM5)";
inline constexpr const char* kGroupsRemedy = "'sudo usermod -aG gpio,spi $USER', then log in again";
inline constexpr const char* kLineBusyRemedy = "stop that program or driver, then start again";
inline constexpr const char* kSpiOnRemedy =
    "turn it on with dtparam=spi=on in /boot/firmware/config.txt, then reboot";

BoardError noHeaderChip();
// Permission denied on a device node; group is the one that owns such nodes.
BoardError permissionDenied(const char* path, const char* group);
BoardError lineBusy(unsigned line, const char* consumer);
BoardError spidevMissing();
// The SPI driver refused a setting (what names it, e.g. "SPI mode 0"); error is errno.
BoardError spiSettingRefused(const char* what, int error);
// spidev's buffer size is below least, the room one transfer takes in it.
BoardError spiBufferTooSmall(std::size_t bufferSize, std::size_t least);
// Any other failure of a kernel call: what was tried, and errno.
BoardError kernelError(const char* what, const char* path, int error);

// The consumer name of the lines this program requests: the program's name.
const char* programName();

}  // namespace kernelboard
