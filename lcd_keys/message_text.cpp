// SPDX-License-Identifier: MIT
#include "message_text.h"

#include <cstdint>
#include <cstdio>

namespace lcdkeys {

namespace {

// Turns outside text into a printable form by repeatedly taking one character off its front.
// decodeFront judges the leading bytes, hidden picks out what must not reach the terminal raw, and
// shownText then copies the original bytes or has appendEscape write an escape. Both string_view
// and result are local to the call, so no state is kept between calls.
struct Decoded {
    char32_t code;
    std::size_t length;  // 0: the first byte starts no well-formed character
};

// The UTF-8 character at the front of text (not empty): overlong forms, surrogates, values
// beyond U+10FFFF and sequences cut short are no character.
Decoded decodeFront(std::string_view text) {
    const auto at = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = at(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    // Checked before the loop, which would otherwise read past the end of the view.
    if (text.size() < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) {
            return {0, 0};
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (at(i) & 0x3F);
    }
    // C0 AF would give 0x2F, which is below the 0x80 a two-byte form needs, so it is refused.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

// Characters a terminal acts on or shows as nothing.
bool hidden(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xAD ||
           (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

std::string shownText(std::string_view text, char mark, std::size_t most) {
    std::string out;
    for (std::size_t shown = 0; !text.empty(); ++shown) {
        // Tested only while text remains, so exactly most characters get no "...". An escape
        // counts as one.
        if (shown == most) {
            out += "...";
            break;
        }
        const Decoded front = decodeFront(text);
        if (front.length == 0) {
            appendEscape(out, "\\x%02x", static_cast<uint8_t>(text.front()));
            // Only one byte is dropped, so a valid character right after a broken sequence is
            // still found.
            text.remove_prefix(1);
            continue;
        }
        if (front.code < 0x80 && hidden(front.code)) {
            appendEscape(out, "\\x%02x", static_cast<unsigned>(front.code));
        } else if (hidden(front.code)) {
            appendEscape(out, "\\u{%04x}", static_cast<unsigned>(front.code));
        } else {
            if (front.code == '\\' || (mark != '\0' && front.code == static_cast<char32_t>(mark))) {
                out += '\\';
            }
            out += text.substr(0, front.length);
        }
        text.remove_prefix(front.length);
    }
    return out;
}

std::string quotedText(std::string_view text) {
    std::string out(1, '"');
    out += shownText(text, '"');
    out += '"';
    return out;
}

}  // namespace lcdkeys
