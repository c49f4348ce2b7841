// SPDX-License-Identifier: MIT
// Colours for the panel: 8-bit red, green and blue to the panel's RGB565 and back, at compile
// time, and the basic named colours of CSS (which are X11's, but for green, grey, maroon and
// purple, where CSS chose darker ones; CSS's are these).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "LCD_Driver.h"

namespace colours {

struct Rgb888 {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend constexpr bool operator==(const Rgb888&, const Rgb888&) = default;
};

// The top 5, 6 and 5 bits of red, green and blue.
constexpr Rgb565 toRgb565(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<Rgb565>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

constexpr Rgb565 toRgb565(Rgb888 colour) {
    return toRgb565(colour.red, colour.green, colour.blue);
}

// Each field widened to 8 bits with its top bits repeated below it, so that 0 stays 0, the
// largest value gives 255, and toRgb565 gives the colour back.
constexpr Rgb888 toRgb888(Rgb565 colour) {
    const unsigned red = colour >> 11;
    const unsigned green = colour >> 5 & 0x3F;
    const unsigned blue = colour & 0x1F;
    return Rgb888{static_cast<uint8_t>(red << 3 | red >> 2),
                  static_cast<uint8_t>(green << 2 | green >> 4),
                  static_cast<uint8_t>(blue << 3 | blue >> 2)};
}

struct NamedColour {
    std::string_view name;
    Rgb888 rgb;
};

// The sixteen basic colours of CSS, and the other names CSS gives three of them.
inline constexpr std::array<NamedColour, 19> kNamedColours{{
    {"black", {0x00, 0x00, 0x00}},   {"silver", {0xC0, 0xC0, 0xC0}},
    {"gray", {0x80, 0x80, 0x80}},    {"grey", {0x80, 0x80, 0x80}},
    {"white", {0xFF, 0xFF, 0xFF}},   {"maroon", {0x80, 0x00, 0x00}},
    {"red", {0xFF, 0x00, 0x00}},     {"purple", {0x80, 0x00, 0x80}},
    {"fuchsia", {0xFF, 0x00, 0xFF}}, {"magenta", {0xFF, 0x00, 0xFF}},
    {"green", {0x00, 0x80, 0x00}},   {"lime", {0x00, 0xFF, 0x00}},
    {"olive", {0x80, 0x80, 0x00}},   {"yellow", {0xFF, 0xFF, 0x00}},
    {"navy", {0x00, 0x00, 0x80}},    {"blue", {0x00, 0x00, 0xFF}},
    {"teal", {0x00, 0x80, 0x80}},    {"aqua", {0x00, 0xFF, 0xFF}},
    {"cyan", {0x00, 0xFF, 0xFF}},
}};

// The colour of the name, in any mix of upper and lower case; nullopt for a name not in the
// table.
constexpr std::optional<Rgb888> named(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const NamedColour& entry : kNamedColours) {
        bool same = entry.name.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            same = lower(name[i]) == entry.name[i];
        }
        if (same) {
            return entry.rgb;
        }
    }
    return std::nullopt;
}

}  // namespace colours
