// SPDX-License-Identifier: MIT
// Outside text (settings, file names, lines of input) as it goes into a message: nothing it holds
// can move the terminal's cursor, colour it or cut the message short.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "utf8_text.h"

namespace boardsim {

// The text with every control character written as \xHH, byte by byte: the C0 ones (below
// 0x20, and 0x7F; NUL too) and the C1 ones (U+0080 to U+009F, in UTF-8 C2 80 to C2 9F, and the
// bytes 80 to 9F that are no part of a UTF-8 character, which a terminal of an 8-bit character
// set takes as C1). A backslash, or the mark when one is given, is preceded by a backslash.
// Other characters, UTF-8 or not, stay as they are.
inline std::string printable(std::string_view text, char mark = '\0') {
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out, &kHex](unsigned char code) {
        out += "\\x";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
    };
    while (!text.empty()) {
        const char character = text.front();
        const auto code = static_cast<unsigned char>(character);
        const std::size_t length = utf8CharacterLength(text);
        const bool c1 = length == 2 ? code == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F
                                    : length == 0 && code >= 0x80 && code <= 0x9F;
        if (code < 0x20 || code == 0x7F || c1) {
            for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
                escape(static_cast<unsigned char>(text[at]));
            }
        } else if (length > 1) {
            out += text.substr(0, length);
        } else {
            if (character == '\\' || (mark != '\0' && character == mark)) {
                out += '\\';
            }
            out += character;
        }
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

// The text printable and in quotes (double unless asked otherwise), for messages that name what
// they could not take. Built by appending: concatenating temporaries here draws a false
// -Wrestrict from g++ 12 at -O3.
inline std::string quoted(std::string_view text, char mark = '"') {
    std::string out;
    out.reserve(text.size() + 2);
    out += mark;
    out += printable(text, mark);
    out += mark;
    return out;
}
// For a std::string, so that a call in a namespace of ours is not taken by std::quoted.
inline std::string quoted(const std::string& text, char mark = '"') {
    return quoted(std::string_view(text), mark);
}
inline std::string quoted(std::string& text, char mark = '"') {
    return quoted(std::string_view(text), mark);
}

}  // namespace boardsim
