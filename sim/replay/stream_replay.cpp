// SPDX-License-Identifier: MIT
#include "stream_replay.h"

#include <cctype>
#include <vector>

#include "quoted.h"

namespace boardsim {
namespace {

// Words of a line are named in single quotes.
constexpr char kMark = '\'';

// Carriage return counts as blank because the caller strips only the newline, so a stream with
// CRLF line ends reads like any other.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The next whitespace-separated word of rest, removed from it; empty at the end.
std::string_view nextWord(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) {
        ++end;
    }
    // At the end of the line start equals rest.size(), where substr still gives an empty view;
    // callers take that as "no more words".
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // The cast comes first because tolower is undefined for a negative char, which a byte above
    // 0x7F can be.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

bool parseByte(std::string_view word, uint8_t& byte) {
    if (word.empty() || word.size() > 2) {
        return false;
    }
    unsigned value = 0;
    for (char c : word) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return false;
        }
        // For "1F" value goes 1, then 1 << 4 | 15 = 31. The two-digit limit above keeps it within
        // a byte.
        value = value << 4 | static_cast<unsigned>(digit);
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

bool StreamReplay::feedLine(std::string_view line, std::string& error) {
    // The comment is cut before splitting, so "d 12#34" sends only 12.
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    std::string_view rest = line;
    const std::string_view record = nextWord(rest);
    if (record.empty()) {
        return true;
    }

    if (record == "reset") {
        if (const std::string_view extra = nextWord(rest); !extra.empty()) {
            error = "unexpected " + quoted(extra, kMark) + " after reset";
            return false;
        }
        // From time 0 the line falls at 0 and rises at 1'000'000, and the clock is left at
        // 201'000'000, so whatever follows comes after the settling time.
        panel_.setResetLine(false, ns_);
        ns_ += kResetLowNs;
        panel_.setResetLine(true, ns_);
        ns_ += kSettleNs;
        return true;
    }

    if (record != "c" && record != "d") {
        error = "unknown record " + quoted(record, kMark) + " (expected c, d or reset)";
        return false;
    }
    // Every word is parsed before the panel or the clock is touched, so a bad last word leaves
    // both as they were.
    std::vector<uint8_t> bytes;
    for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
        uint8_t byte = 0;
        if (!parseByte(word, byte)) {
            error = quoted(word, kMark) + " is not a hex byte";
            return false;
        }
        bytes.push_back(byte);
    }
    if (record == "c") {
        if (bytes.size() != 1) {
            error = "a command record takes exactly one byte";
            return false;
        }
        // The wait comes before the command, separating it from whatever the previous line sent.
        ns_ += kSettleNs;
        panel_.receive(bytes[0], false, ns_);
        return true;
    }
    if (bytes.empty()) {
        error = "a data record takes at least one byte";
        return false;
    }
    for (uint8_t byte : bytes) {
        // After a command at 200'000'000, data bytes arrive at 200'001'000, 200'002'000 and so on.
        ns_ += kDataByteNs;
        panel_.receive(byte, true, ns_);
    }
    return true;
}

}  // namespace boardsim
