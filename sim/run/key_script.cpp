// SPDX-License-Identifier: MIT
#include "key_script.h"

#include <algorithm>
#include <charconv>

#include "quoted.h"

namespace boardsim {

namespace {

// The hold is shorter than the spacing, so each default key is up before the next goes down: the
// first is held from 300 to 500 ms, the second starts at 800.
constexpr uint64_t kDefaultFirstPressMs = 300;
constexpr uint64_t kDefaultPressSpacingMs = 500;
constexpr uint64_t kDefaultHoldMs = 200;

// Built from the wiring table, so the error message follows any change to the inputs.
std::string inputNames() {
    std::string names;
    for (const InputLine& line : kInputLines) {
        names += names.empty() ? "" : " ";
        names += line.name;
    }
    return names;
}

// One entry NAME@START+HOLD; entryNumber counts from 1 for the message.
bool parseEntry(std::string_view entry, std::size_t entryNumber, KeyPress& press,
                std::string& error) {
    const std::string where = "entry " + std::to_string(entryNumber) + " " + quoted(entry) + ": ";
    const std::size_t at = entry.find('@');
    // The search starts at the '@', so plus always lies beyond at and the length plus - at - 1
    // below cannot wrap. In "UP@300+200" at is 2 and plus is 6, which gives "300" and "200".
    const std::size_t plus = entry.find('+', at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || plus == std::string_view::npos) {
        error = where + "expected NAME@START+HOLD";
        return false;
    }
    const std::string_view name = entry.substr(0, at);
    const std::size_t input = inputIndex(name);
    // Names must match exactly: "up" or " UP" with a space after the comma is unknown.
    if (input == kInputLines.size()) {
        error = where + "unknown input " + quoted(name) + " (one of " + inputNames() + ")";
        return false;
    }
    const std::optional<uint64_t> start = parseMilliseconds(entry.substr(at + 1, plus - at - 1));
    const std::optional<uint64_t> hold = parseMilliseconds(entry.substr(plus + 1));
    if (!start || !hold) {
        error = where + "START and HOLD must be whole milliseconds from 0 to " +
                std::to_string(kMaxScriptMs);
        return false;
    }
    if (*hold == 0) {
        error = where + "HOLD must be at least 1 ms";
        return false;
    }
    press = {input, *start, *hold};
    return true;
}

// The same input pressed again before its previous release cannot be played.
bool checkOverlaps(KeyScript sorted, std::string& error) {
    // Works on its own copy, so the script keeps the order it was written in. Sorting by input,
    // then start, puts presses of one input side by side, and comparing neighbours is then enough.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KeyPress& a, const KeyPress& b) {
        return a.input != b.input ? a.input < b.input : a.startMs < b.startMs;
    });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const KeyPress& before = sorted[i - 1];
        const KeyPress& after = sorted[i];
        // A press may start at the very millisecond of the previous release: after a release at
        // 500, a start at 500 passes and 499 is refused.
        if (before.input == after.input && after.startMs < before.releaseMs()) {
            error = std::string(kInputLines[after.input].name) + " is pressed at " +
                    std::to_string(after.startMs) + " ms while still held from " +
                    std::to_string(before.startMs) + " ms";
            return false;
        }
    }
    return true;
}

}  // namespace

KeyScript defaultKeyScript() {
    KeyScript script;
    for (std::size_t i = 0; i < kInputLines.size(); ++i) {
        // The eighth input, index 7, is pressed at 300 + 7 * 500 = 3800 ms.
        script.push_back({i, kDefaultFirstPressMs + i * kDefaultPressSpacingMs, kDefaultHoldMs});
    }
    return script;
}

std::optional<uint64_t> parseMilliseconds(std::string_view text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // The empty test must come first, since front() is undefined on an empty view. Signs and
    // leading blanks are refused here.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // The status catches numbers too large for 64 bits, and stop catches trailing text such as
    // "300ms".
    if (status != std::errc{} || stop != end || value > kMaxScriptMs) {
        return std::nullopt;
    }
    return value;
}

// The caller's script is replaced only when the whole text is accepted. Empty text is valid and
// gives an empty script.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error) {
    KeyScript parsed;
    std::size_t entryNumber = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        ++entryNumber;
        KeyPress press{};
        if (!parseEntry(entry, entryNumber, press, error)) {
            return false;
        }
        parsed.push_back(press);
        // The last entry has no comma to step past; without this exit text would never shrink and
        // the loop would not end.
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        // Without this test "UP@300+200," would leave the loop as a valid script; here it reports
        // entry 2 as empty.
        if (text.empty()) {
            error = "entry " + std::to_string(entryNumber + 1) + " is empty (a trailing comma)";
            return false;
        }
    }
    // Entries may come in any time order, so overlaps can be judged only once all are parsed.
    if (!checkOverlaps(parsed, error)) {
        return false;
    }
    script = std::move(parsed);
    return true;
}

}  // namespace boardsim
