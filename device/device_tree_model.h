// SPDX-License-Identifier: MIT
// The model string of the device tree's root node ("Raspberry Pi 4 Model B Rev 1.4"), which
// names the board the program runs on.
#pragma once

#include <array>
#include <string_view>

namespace lcdboard {

using ModelBuffer = std::array<char, 128>;

// The model as read into buffer (a longer one cut at its size); empty where there is none (a PC)
// or it cannot be read.
std::string_view readDeviceTreeModel(ModelBuffer& buffer);

}  // namespace lcdboard
