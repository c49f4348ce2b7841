// SPDX-License-Identifier: MIT
#include "key_map.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace lcdkeys {

namespace {

// Translates text into key codes for the eight inputs, from a comma-separated list or from a
// configuration file. Both readers pass each INPUT=KEY entry to applyEntry, which resolves the
// input's name and then the key through keyCode, by table or by number. They work on a copy and
// hand it over only when the whole text is good, so after an error the caller's settings are as
// before. When an input is given twice, the later entry wins.
struct KeyName {
    std::string_view name;
    uint16_t code;
};

// The keys a panel of a few buttons is likely to type; any other by its number.
constexpr KeyName kKeyNames[] = {
    {"KEY_ESC", KEY_ESC},
    {"KEY_1", KEY_1},
    {"KEY_2", KEY_2},
    {"KEY_3", KEY_3},
    {"KEY_4", KEY_4},
    {"KEY_5", KEY_5},
    {"KEY_6", KEY_6},
    {"KEY_7", KEY_7},
    {"KEY_8", KEY_8},
    {"KEY_9", KEY_9},
    {"KEY_0", KEY_0},
    {"KEY_MINUS", KEY_MINUS},
    {"KEY_EQUAL", KEY_EQUAL},
    {"KEY_BACKSPACE", KEY_BACKSPACE},
    {"KEY_TAB", KEY_TAB},
    {"KEY_Q", KEY_Q},
    {"KEY_W", KEY_W},
    {"KEY_E", KEY_E},
    {"KEY_R", KEY_R},
    {"KEY_T", KEY_T},
    {"KEY_Y", KEY_Y},
    {"KEY_U", KEY_U},
    {"KEY_I", KEY_I},
    {"KEY_O", KEY_O},
    {"KEY_P", KEY_P},
    {"KEY_ENTER", KEY_ENTER},
    {"KEY_LEFTCTRL", KEY_LEFTCTRL},
    {"KEY_A", KEY_A},
    {"KEY_S", KEY_S},
    {"KEY_D", KEY_D},
    {"KEY_F", KEY_F},
    {"KEY_G", KEY_G},
    {"KEY_H", KEY_H},
    {"KEY_J", KEY_J},
    {"KEY_K", KEY_K},
    {"KEY_L", KEY_L},
    {"KEY_LEFTSHIFT", KEY_LEFTSHIFT},
    {"KEY_Z", KEY_Z},
    {"KEY_X", KEY_X},
    {"KEY_C", KEY_C},
    {"KEY_V", KEY_V},
    {"KEY_B", KEY_B},
    {"KEY_N", KEY_N},
    {"KEY_M", KEY_M},
    {"KEY_LEFTALT", KEY_LEFTALT},
    {"KEY_SPACE", KEY_SPACE},
    {"KEY_F1", KEY_F1},
    {"KEY_F2", KEY_F2},
    {"KEY_F3", KEY_F3},
    {"KEY_F4", KEY_F4},
    {"KEY_F5", KEY_F5},
    {"KEY_F6", KEY_F6},
    {"KEY_F7", KEY_F7},
    {"KEY_F8", KEY_F8},
    {"KEY_F9", KEY_F9},
    {"KEY_F10", KEY_F10},
    {"KEY_F11", KEY_F11},
    {"KEY_F12", KEY_F12},
    {"KEY_HOME", KEY_HOME},
    {"KEY_UP", KEY_UP},
    {"KEY_PAGEUP", KEY_PAGEUP},
    {"KEY_LEFT", KEY_LEFT},
    {"KEY_RIGHT", KEY_RIGHT},
    {"KEY_END", KEY_END},
    {"KEY_DOWN", KEY_DOWN},
    {"KEY_PAGEDOWN", KEY_PAGEDOWN},
    {"KEY_INSERT", KEY_INSERT},
    {"KEY_DELETE", KEY_DELETE},
    {"KEY_MUTE", KEY_MUTE},
    {"KEY_VOLUMEDOWN", KEY_VOLUMEDOWN},
    {"KEY_VOLUMEUP", KEY_VOLUMEUP},
    {"KEY_POWER", KEY_POWER},
    {"KEY_PAUSE", KEY_PAUSE},
    {"KEY_MENU", KEY_MENU},
    {"KEY_BACK", KEY_BACK},
    {"KEY_NEXTSONG", KEY_NEXTSONG},
    {"KEY_PLAYPAUSE", KEY_PLAYPAUSE},
    {"KEY_PREVIOUSSONG", KEY_PREVIOUSSONG},
    {"KEY_STOPCD", KEY_STOPCD},
    {"KEY_HOMEPAGE", KEY_HOMEPAGE},
    {"KEY_PLAY", KEY_PLAY},
    {"KEY_SELECT", KEY_SELECT},
    {"KEY_OK", KEY_OK},
    {"KEY_EXIT", KEY_EXIT},
};

// Dropping '\r' lets files with CRLF line ends through, as std::getline removes only the '\n'.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The text in double quotes, built from the front (no insertion before it).
std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text).push_back('"');
    return out;
}

// The number must fill the whole text: "12x" converts to 12 but ends before the x and is refused,
// as are a sign, an inner space and a value beyond 32 bits. A refused text may still have changed
// value.
bool parseNumber(std::string_view text, uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// One "INPUT=KEY" (the equals sign given as separator).
bool applyEntry(std::string_view entry, KeyMap& map, std::string& error) {
    // Without an equals sign this is npos, and substr(0, npos) gives the whole entry as the name;
    // the test below must therefore come before equals + 1 is used.
    const std::size_t equals = entry.find('=');
    const std::string_view name = trimmed(entry.substr(0, equals));
    KeyInput input{};
    if (equals == std::string_view::npos || !KEY_InputByName(name, &input)) {
        error = quoted(trimmed(entry)) +
                " is not INPUT=KEY (INPUT one of UP DOWN LEFT RIGHT PRESS K1 K2 K3)";
        return false;
    }
    const std::string_view key = trimmed(entry.substr(equals + 1));
    const uint16_t code = keyCode(key);
    if (code == 0) {
        error = "unknown key " + quoted(key) +
                " (a name such as KEY_ENTER, or a number from 1 to " + std::to_string(KEY_MAX) +
                ")";
        return false;
    }
    map[static_cast<std::size_t>(input)] = code;
    return true;
}

}  // namespace

// In the order of KeyInput, which indexes the map: Up first, Key3 last.
KeyMap defaultKeyMap() {
    return {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_1, KEY_2, KEY_3};
}

// Gives 0 for an unknown key, which is why the number 0 is not accepted. The range is checked
// before the narrowing: 65564 would otherwise wrap to 28 and pass as a valid code.
uint16_t keyCode(std::string_view name) {
    for (const KeyName& key : kKeyNames) {
        if (key.name == name) {
            return key.code;
        }
    }
    uint32_t number = 0;
    return parseNumber(name, number) && number >= 1 && number <= KEY_MAX
               ? static_cast<uint16_t>(number)
               : 0;
}

bool applyMapText(std::string_view text, KeyMap& map, std::string& error) {
    // "UP=KEY_W,DOWN=31" sets two entries here, and map is replaced after the second. An empty
    // text or a trailing comma leaves an empty entry, which is an error.
    KeyMap changed = map;
    while (true) {
        const std::size_t comma = text.find(',');
        if (!applyEntry(text.substr(0, comma), changed, error)) {
            return false;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    map = changed;
    return true;
}

bool readConfigFile(const std::string& path, FileSettings& settings, std::string& error,
                    bool& missing) {
    missing = false;
    std::ifstream file(path);
    if (!file) {
        // Lets the caller tell a file that does not exist from one that cannot be opened.
        missing = errno == ENOENT;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Starts from the caller's values, so the file changes only what it names.
    FileSettings read = settings;
    std::string line;
    for (unsigned number = 1; std::getline(file, line); ++number) {
        std::string_view text = line;
        // A '#' anywhere starts a comment, so "K1=KEY_A # left" is read as "K1=KEY_A".
        text = trimmed(text.substr(0, text.find('#')));
        if (text.empty()) {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const std::size_t equals = text.find('=');
        // Tested before applyEntry, which would refuse "debounce" because it is not the name of an
        // input.
        if (equals != std::string_view::npos && trimmed(text.substr(0, equals)) == "debounce") {
            if (!parseNumber(trimmed(text.substr(equals + 1)), read.debounceMs) ||
                read.debounceMs > 1000) {
                error = where + "debounce takes whole milliseconds from 0 to 1000";
                return false;
            }
            continue;
        }
        // One entry a line: the text is not split at commas, so "UP=KEY_W,DOWN=KEY_S" fails with
        // the unknown key "KEY_W,DOWN=KEY_S".
        if (!applyEntry(text, read.map, error)) {
            error = where + error;
            return false;
        }
    }
    // The loop ends at the end of the file and on a read error alike; this tells them apart, so
    // that a file read halfway is not taken as complete.
    if (file.bad()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    settings = read;
    return true;
}

}  // namespace lcdkeys
