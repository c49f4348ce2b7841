// SPDX-License-Identifier: MIT
// Breaking a paragraph of laid-out glyphs into lines that fit a width: on spaces, and inside a
// word only where the word does not fit on a line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace media {

struct PlacedGlyph {
    bool space = false;   // a place to break at (the space itself is dropped there)
    int64_t kerning = 0;  // added before the glyph when it follows the previous one on its line
    int64_t advance = 0;
};

struct LineSpan {
    std::size_t begin = 0;  // glyphs begin .. end - 1
    std::size_t end = 0;
    int64_t width = 0;  // their advances and the kerning between them
};

// The paragraph as one line when width <= 0, else as lines of at most width pixels (a single
// glyph wider than that is a line of its own); the spaces at a break and at the end of a wrapped
// line are not part of it. An empty paragraph is one empty line.
std::vector<LineSpan> breakLines(std::span<const PlacedGlyph> glyphs, int64_t width);

}  // namespace media
