// SPDX-License-Identifier: MIT
// Which boards the register build may map: the SoCs the bcm2835 library knows, recognised by
// the device tree's root compatible list.
#pragma once

#include <cstddef>
#include <string_view>

namespace socguard {

// Where the kernel shows the device tree's root node (/proc/device-tree points there).
inline constexpr const char* kCompatiblePath = "/sys/firmware/devicetree/base/compatible";

struct DrivenSoc {
    std::string_view compatible;  // as the device tree's root node names it
    std::string_view chip;        // the SoC's name in messages; empty for an older name
};

// The SoCs of the Pi 1 to the Pi 4, with the older names some kernels give them: the one list
// of them (the guard's message and tools/demo.sh read it too).
inline constexpr DrivenSoc kDrivenSocs[] = {
    {"brcm,bcm2835", "BCM2835"}, {"brcm,bcm2836", "BCM2836"}, {"brcm,bcm2837", "BCM2837"},
    {"brcm,bcm2711", "BCM2711"}, {"brcm,bcm2708", ""},        {"brcm,bcm2709", ""},
    {"brcm,bcm2710", ""},
};

// True when the compatible list (strings each ended by a NUL, as the kernel gives them) names
// one of kDrivenSocs.
bool namesDrivenSoc(std::string_view compatible);

// The first string of the list: the board's own name, e.g. "raspberrypi,5-model-b".
std::string_view boardName(std::string_view compatible);

}  // namespace socguard
