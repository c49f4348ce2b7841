// SPDX-License-Identifier: MIT
// Which Linux key each of the board's eight inputs types: the default map, names of keys, and
// the map as an option or a file gives it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "KEY_Events.h"

namespace lcdkeys {

// Key codes of <linux/input-event-codes.h>, by input in KeyInput's order.
using KeyMap = std::array<uint16_t, KEY_INPUT_COUNT>;

// UP DOWN LEFT RIGHT as the arrows, PRESS as Enter, K1 to K3 as 1 to 3.
KeyMap defaultKeyMap();

struct KeyName {
    std::string_view name;
    uint16_t code;
};
// The names of <linux/input-event-codes.h> for keys and buttons (KEY_ and BTN_), sorted by name.
std::span<const KeyName> keyNames();

// The code of a key name (KEY_ENTER, or a number from 1 to KEY_MAX); 0 when there is none.
uint16_t keyCode(std::string_view name);

// Applies "INPUT=KEY" entries separated by commas (spaces allowed around the parts); false with
// error saying which entry is wrong, map unchanged.
bool applyMapText(std::string_view text, KeyMap& map, std::string& error);

// The longest debounce time the option and the file take, in milliseconds.
inline constexpr uint32_t kMaxDebounceMs = 1000;

// What a configuration file holds: "INPUT = KEY" lines and "debounce = MS", # comments; UTF-8
// (a byte-order mark at the start is skipped), lines ending in LF or CR LF.
struct FileSettings {
    KeyMap map;
    uint32_t debounceMs;
};
// Reads the file over settings; false with error naming the file and line (what it quotes cut
// short and its control characters escaped). Only a regular file of at most 64 KiB, of lines of
// at most 1024 bytes, is read. A file that is not there gives false with missing set.
bool readConfigFile(const std::string& path, FileSettings& settings, std::string& error,
                    bool& missing);

}  // namespace lcdkeys
