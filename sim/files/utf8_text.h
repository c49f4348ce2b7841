// SPDX-License-Identifier: MIT
// UTF-8 as outside text holds it: where a character starts and ends, and how many characters a
// well-formed text has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace boardsim {

// The length in bytes of the well-formed UTF-8 character that text starts with; 0 when none
// does (a byte that cannot start one, a sequence cut short, an overlong form, a surrogate, or
// beyond U+10FFFF).
inline std::size_t utf8CharacterLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&text](std::size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The range of the second byte, which rules out overlong forms, surrogates and values
    // beyond U+10FFFF; the later ones are 80..BF.
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The number of characters (code points) of well-formed UTF-8; none when text is not.
inline std::optional<std::size_t> utf8Characters(std::string_view text) {
    std::size_t characters = 0;
    while (!text.empty()) {
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0) {
            return std::nullopt;
        }
        text.remove_prefix(length);
        ++characters;
    }
    return characters;
}

}  // namespace boardsim
