// SPDX-License-Identifier: MIT
// The drawing of the board in the window: the glass enlarged in its bezel, the five-way
// joystick on the left and the three keys on the right, with their labels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace boardsim {

struct Box {
    int x, y, width, height;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct BoardLayout {
    int width, height;  // of the whole drawing
    int scale;          // glass pixels are scale x scale
    Box bezel;
    Box glass;
    std::array<Box, 8> inputs;  // by index in kInputLines
};

inline constexpr int kDefaultGlassScale = 4;

BoardLayout layoutFor(int scale);

// The input whose drawn key is at (x, y), if any.
std::optional<std::size_t> inputAt(const BoardLayout& layout, int x, int y);

// A label's glyphs: 5 x 7 dots, one byte per row, bit 4 the leftmost dot.
inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;
using Glyph = std::array<uint8_t, kGlyphRows>;
// The glyph of a label's character (U D L R P K 1 2 3); null for any other.
const Glyph* glyphFor(char character);
// The label drawn on an input's key.
std::string_view labelFor(std::size_t input);

}  // namespace boardsim
