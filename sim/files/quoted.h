// Outside text (settings, file names, lines of input) as it goes into a message: nothing it holds
// can move the terminal's cursor, colour it or cut the message short.
#pragma once

#include <string>
#include <string_view>

namespace boardsim {

// The text with every control byte (below 0x20, and 0x7F; NUL too) written as \xHH and a
// backslash, or the mark when one is given, preceded by a backslash.
inline std::string printable(std::string_view text, char mark = '\0') {
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 0x20 || code == 0x7F) {
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            continue;
        }
        if (character == '\\' || (mark != '\0' && character == mark)) {
            out += '\\';
        }
        out += character;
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
