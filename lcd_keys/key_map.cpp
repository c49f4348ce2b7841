// SPDX-License-Identifier: MIT
#include "key_map.h"

#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "message_text.h"

namespace lcdkeys {

namespace {

// A key map is a few short lines; a file or a line much longer is no key map.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxLineBytes = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Every key and button name of <linux/input-event-codes.h>, sorted by name (generated at build
// time from the header the build compiles against).
constexpr KeyName kKeyNames[] = {
#include "key_names.inc"
};
// keyCode searches this table by halves, so an entry out of order would make names that are
// present go unfound.
static_assert(std::is_sorted(std::begin(kKeyNames), std::end(kKeyNames),
                             [](const KeyName& a, const KeyName& b) { return a.name < b.name; }));
// Code 0 must stay out of the table because keyCode returns it for no such key.
static_assert(std::all_of(std::begin(kKeyNames), std::end(kKeyNames),
                          [](const KeyName& key) { return key.code >= 1 && key.code <= KEY_MAX; }));

// The result is a view into the caller's text, empty when there is nothing but blanks. Taking '\r'
// as a blank is what lets lines ending in CR LF through.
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

// The whole text must be digits: from_chars takes no sign, blank or 0x prefix, and a number too
// large for 32 bits is an error. With "12x" the result is false, yet value is already 12, so
// callers must not use value after a failure.
bool parseNumber(std::string_view text, uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// One "INPUT=KEY" (the equals sign given as separator).
bool applyEntry(std::string_view entry, KeyMap& map, std::string& error) {
    const std::size_t equals = entry.find('=');
    const std::string_view name = trimmed(entry.substr(0, equals));
    KeyInput input{};
    if (equals == std::string_view::npos || !KEY_InputByName(name, &input)) {
        error = quotedText(trimmed(entry)) +
                " is not INPUT=KEY (INPUT one of UP DOWN LEFT RIGHT PRESS K1 K2 K3)";
        return false;
    }
    // Only the first equals sign splits the entry: "K1=A=B" looks up the key "A=B" and fails
    // there.
    const std::string_view key = trimmed(entry.substr(equals + 1));
    const uint16_t code = keyCode(key);
    if (code == 0) {
        error = "unknown key " + quotedText(key) +
                " (a name such as KEY_ENTER, or a number from 1 to " + std::to_string(KEY_MAX) +
                ")";
        return false;
    }
    map[static_cast<std::size_t>(input)] = code;
    return true;
}

// A key map file whole: a regular file (a FIFO, a device or a folder is refused without waiting
// for a writer) of at most kMaxFileBytes.
bool readMapFile(const std::string& path, std::string& text, std::string& error, bool& missing) {
    const std::string shownPath = shownText(path, '\0', kShownPathCharacters);
    missing = false;
    // O_NONBLOCK lets the open of a FIFO return at once, so that the check below can refuse it;
    // O_NOCTTY keeps a terminal named here from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = shownPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Asked of the open descriptor, not the path, so the file checked is the one read even if the
    // path changes meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = shownPath + ": not a regular file (a key map is a text file)";
        ::close(fd);
        return false;
    }
    // One byte of room beyond the limit tells a file of exactly 65536 bytes, which passes, from a
    // longer one, without reading the rest of it.
    text.resize(kMaxFileBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(fd, text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = shownPath + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (got > kMaxFileBytes) {
        error = shownPath + ": larger than " + std::to_string(kMaxFileBytes) +
                " bytes, too large for a key map";
        return false;
    }
    text.resize(got);
    return true;
}

}  // namespace

KeyMap defaultKeyMap() {
    return {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_1, KEY_2, KEY_3};
}

std::span<const KeyName> keyNames() {
    return kKeyNames;
}

uint16_t keyCode(std::string_view name) {
    // lower_bound gives the first name not less than the one sought, which may be another name or
    // the end; hence the test for equality after it.
    const auto* found = std::lower_bound(
        std::begin(kKeyNames), std::end(kKeyNames), name,
        [](const KeyName& key, std::string_view sought) { return key.name < sought; });
    if (found != std::end(kKeyNames) && found->name == name) {
        return found->code;
    }
    // Not a name, so perhaps a number: "28" gives 28, while "0", "-1" and "0x1c" give 0.
    uint32_t number = 0;
    return parseNumber(name, number) && number >= 1 && number <= KEY_MAX
               ? static_cast<uint16_t>(number)
               : 0;
}

bool applyMapText(std::string_view text, KeyMap& map, std::string& error) {
    // Entries go into a copy, so a wrong third entry also drops the two before it. An input named
    // twice keeps its last key.
    KeyMap changed = map;
    while (true) {
        // The loop body runs at least once, so an empty text, or a comma at the end, leaves an
        // empty entry that applyEntry refuses.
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
    std::string text;
    if (!readMapFile(path, text, error, missing)) {
        return false;
    }
    const std::string shownPath = shownText(path, '\0', kShownPathCharacters);
    std::string_view rest = text;
    if (rest.starts_with(kByteOrderMark)) {
        rest.remove_prefix(kByteOrderMark.size());  // as some editors write UTF-8
    }
    FileSettings read = settings;
    for (unsigned number = 1; !rest.empty(); ++number) {
        const std::size_t feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        // A last line without a line feed takes all that is left, which ends the loop.
        rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
        const std::string where = shownPath + ":" + std::to_string(number) + ": ";
        // Measured before the comment is cut off, so a long comment counts too.
        if (line.size() > kMaxLineBytes) {
            error = where + "a line longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const std::size_t equals = line.find('=');
        // Looked for before applyEntry, which knows only the names of inputs and would refuse this
        // line.
        if (equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "debounce") {
            // The number lands in the working copy even when it is out of range; returning here
            // drops that copy.
            if (!parseNumber(trimmed(line.substr(equals + 1)), read.debounceMs) ||
                read.debounceMs > kMaxDebounceMs) {
                error = where + "debounce takes whole milliseconds from 0 to " +
                        std::to_string(kMaxDebounceMs);
                return false;
            }
            continue;
        }
        // A line holds one entry: commas do not separate here, so "K1=KEY_A,K2=KEY_B" fails as an
        // unknown key.
        if (!applyEntry(line, read.map, error)) {
            error = where + error;
            return false;
        }
    }
    // Reached only when every line was accepted; until then the caller's settings keep their
    // values.
    settings = read;
    return true;
}

}  // namespace lcdkeys
