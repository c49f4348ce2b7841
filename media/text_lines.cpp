// SPDX-License-Identifier: MIT
#include "text_lines.h"

namespace media {

namespace {

int64_t spanWidth(std::span<const PlacedGlyph> glyphs, std::size_t begin, std::size_t end) {
    int64_t width = 0;
    for (std::size_t i = begin; i < end; ++i) {
        width += (i > begin ? glyphs[i].kerning : 0) + glyphs[i].advance;
    }
    return width;
}

}  // namespace

std::vector<LineSpan> breakLines(std::span<const PlacedGlyph> glyphs, int64_t width) {
    const std::size_t count = glyphs.size();
    if (width <= 0 || count == 0) {
        return {LineSpan{0, count, spanWidth(glyphs, 0, count)}};
    }
    std::vector<LineSpan> lines;
    for (std::size_t start = 0; start < count;) {
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t wordEnd = kNone;  // the end of the last word before a space, on this line
        std::size_t end = count;
        int64_t pen = 0;
        for (std::size_t at = start; at < count; ++at) {
            const PlacedGlyph& glyph = glyphs[at];
            const int64_t reach = pen + (at > start ? glyph.kerning : 0) + glyph.advance;
            if (glyph.space) {
                if (at > start && !glyphs[at - 1].space) {
                    wordEnd = at;
                }
            } else if (reach > width) {
                // Break after the last whole word; a word alone on the line breaks where it
                // overflows, after at least one glyph.
                end = wordEnd != kNone ? wordEnd : (at > start ? at : at + 1);
                break;
            }
            pen = reach;
        }
        std::size_t next = end;
        while (next < count && glyphs[next].space) {
            ++next;
        }
        std::size_t last = end;
        while (last > start && glyphs[last - 1].space) {
            --last;
        }
        lines.push_back(LineSpan{start, last, spanWidth(glyphs, start, last)});
        start = next;
    }
    return lines;
}

}  // namespace media
