// SPDX-License-Identifier: MIT
// Fonts of the tests' own, so that the text checks do not depend on the real glyph designs:
// 3 x 5 cells (one byte per row) and 17 x 3 cells (three bytes per row, like Font24). Each
// table holds exactly the 95 glyphs, so a read beyond them is caught by the sanitizer build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fonts/fonts.h"

namespace guitest {

template <std::size_t W, std::size_t H>
struct TestFont {
    static constexpr std::size_t kBytesPerGlyph = (W + 7) / 8 * H;
    using Glyph = std::array<uint8_t, kBytesPerGlyph>;

    std::array<uint8_t, 95 * kBytesPerGlyph> table{};

    // This font with the glyph of ch replaced.
    constexpr TestFont with(char ch, const Glyph& glyph) const {
        TestFont font = *this;
        const std::size_t start = static_cast<std::size_t>(ch - ' ') * kBytesPerGlyph;
        for (std::size_t i = 0; i < kBytesPerGlyph; ++i) {
            font.table[start + i] = glyph[i];
        }
        return font;
    }
    constexpr FontDesc desc() const { return {table.data(), W, H}; }
};

// "A" and "~" (the last glyph); every other glyph blank.
inline constexpr TestFont<3, 5> kTinyTable = TestFont<3, 5>{}
                                                 .with('A', {0x40, 0xA0, 0xE0, 0xA0, 0xA0})
                                                 .with('~', {0x20, 0xC0, 0x00, 0x00, 0x00});
inline constexpr FontDesc kTiny = kTinyTable.desc();

// "A" lights columns on both sides of each byte boundary (7 | 8, 15 | 16). Its second row
// also sets the padding bits of its last byte, which are never drawn.
inline constexpr TestFont<17, 3> kWideTable =
    TestFont<17, 3>{}.with('A', {0x81, 0x81, 0x80, 0x7E, 0x7E, 0x7F, 0x00, 0x80, 0x80});
inline constexpr FontDesc kWide = kWideTable.desc();

}  // namespace guitest
