// SPDX-License-Identifier: MIT
// A keyboard of the kernel's input core made through /dev/uinput: the keys it can type, the
// kernel's own auto-repeat (EV_REP), presses and releases each followed by a report.
#pragma once

#include <cstdint>

#include "key_map.h"

namespace lcdkeys {

inline constexpr const char* kUinputPath = "/dev/uinput";
// The device's name, which the package's udev rule matches to mark it as a keyboard.
inline constexpr const char* kDeviceName = "lcd-keys";

class UinputKeyboard {
  public:
    // Makes the device with the map's keys; false after saying why and what to do on standard
    // error.
    bool create(const KeyMap& map);
    // A press (true) or release of a key; false after saying why.
    bool send(uint16_t code, bool pressed);
    // Removes the device and closes the node.
    void destroy();

  private:
    int fd_ = -1;
};

}  // namespace lcdkeys
