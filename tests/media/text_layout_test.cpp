// SPDX-License-Identifier: MIT
// Laying text out: lines broken at a width, alignment, metrics, the edges of the canvas and far
// beyond them, sizes out of range, bitmap faces and files that are no faces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "canvas_golden.h"
#include "canvas_text.h"
#include "glass.h"
#include "panel_log.h"
#include "png_file.h"
#include "temporary_folder.h"
#include "text_lines.h"

namespace {

using media::Align;
using media::TextBox;

bool blank(const Canvas& canvas) {
    for (int y = 0; y < Canvas::kHeight; ++y) {
        for (int x = 0; x < Canvas::kWidth; ++x) {
            if (canvas.at(x, y) != WHITE) {
                return false;
            }
        }
    }
    return true;
}

// The ink's columns and rows on the canvas: the first and last that are not white.
struct Ink {
    int left = INT_MAX;
    int right = -1;
    int top = INT_MAX;
    int bottom = -1;
};

Ink inkIn(const Canvas& canvas, int rowFrom = 0, int rowTo = Canvas::kHeight) {
    Ink ink;
    for (int y = rowFrom; y < rowTo; ++y) {
        for (int x = 0; x < Canvas::kWidth; ++x) {
            if (canvas.at(x, y) != WHITE) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// Line breaking on glyphs of known widths: letters 10 pixels, spaces 5, a kerning of -2 before
// each 'v' that follows a letter.
std::vector<media::PlacedGlyph> glyphsOf(const std::string& text) {
    std::vector<media::PlacedGlyph> glyphs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool space = text[i] == ' ';
        const int64_t kerning = text[i] == 'v' && i > 0 && text[i - 1] != ' ' ? -2 : 0;
        glyphs.push_back({.space = space, .kerning = kerning, .advance = space ? 5 : 10});
    }
    return glyphs;
}

TEST(TextLines, BreakOnSpacesAndInsideAWordOnlyWhenItDoesNotFitAlone) {
    struct Case {
        std::string text;
        int64_t width;
        std::vector<std::string> lines;  // what each line holds
        std::vector<int64_t> widths;
    };
    for (const Case& c : {
             Case{"ab cd", 0, {"ab cd"}, {45}},             // no width: one line
             Case{"ab cd", 45, {"ab cd"}, {45}},            // exactly fits
             Case{"ab cd", 44, {"ab", "cd"}, {20, 20}},     // one pixel short: breaks on the space
             Case{"ab   cd", 30, {"ab", "cd"}, {20, 20}},   // the spaces at a break are dropped
             Case{"abcdef", 30, {"abc", "def"}, {30, 30}},  // a word alone breaks where it must
             Case{"ab cdefgh", 30, {"ab", "cde", "fgh"}, {20, 30, 30}},  // on its own line first
             Case{"a b c d", 25, {"a b", "c d"}, {25, 25}},
             Case{"ab  ", 20, {"ab"}, {20}},    // trailing spaces are not part of a wrapped line
             Case{"  ab", 30, {"  ab"}, {30}},  // leading ones are
             Case{"avav", 36, {"avav"}, {36}},  // kerning counts within the line...
             Case{"ava", 25, {"av", "a"}, {18, 10}},         // ...and is dropped at a line's start
             Case{"abc", 5, {"a", "b", "c"}, {10, 10, 10}},  // narrower than a glyph
             Case{"", 30, {""}, {0}},
             Case{"   ", 10, {""}, {0}},
         }) {
        const auto glyphs = glyphsOf(c.text);
        const auto lines = media::breakLines(glyphs, c.width);
        std::vector<std::string> held;
        std::vector<int64_t> widths;
        for (const media::LineSpan& line : lines) {
            held.push_back(c.text.substr(line.begin, line.end - line.begin));
            widths.push_back(line.width);
        }
        EXPECT_EQ(held, c.lines) << '"' << c.text << "\" at " << c.width;
        EXPECT_EQ(widths, c.widths) << '"' << c.text << "\" at " << c.width;
    }
}

// Wrapped and aligned text against goldens (regenerated with LCD_UPDATE_TEXT_GOLDENS=1).
struct LayoutCase {
    const char* name;
    TextBox box;
    const char* text;
    unsigned size;
};

class LayoutGolden : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutGolden, MatchesItsGolden) {
    const LayoutCase& c = GetParam();
    Canvas canvas(WHITE);
    media::CanvasFont font;
    const media::TextResult result = font.draw(canvas, c.box, c.text, c.size, BLUE);
    ASSERT_EQ(result.error, "");
    mediatest::expectGolden(canvas, "layout-" + std::string(c.name));
}

constexpr const char* kParagraph = "The quick brown fox jumps over the lazy dog";

INSTANTIATE_TEST_SUITE_P(
    Boxes, LayoutGolden,
    ::testing::Values(
        LayoutCase{"wrap-left", {.x = 4, .y = 4, .width = 120, .wrap = true}, kParagraph, 16},
        LayoutCase{"wrap-centre",
                   {.x = 4, .y = 4, .width = 120, .wrap = true, .align = Align::Centre},
                   kParagraph,
                   16},
        LayoutCase{"wrap-right",
                   {.x = 4, .y = 4, .width = 120, .wrap = true, .align = Align::Right},
                   kParagraph,
                   16},
        LayoutCase{"wrap-long-word",
                   {.x = 2, .y = 2, .width = 124, .wrap = true, .lineHeight = 26},
                   "Backup done: Donaudampfschifffahrt",
                   20},
        LayoutCase{"centre-lines",
                   {.x = 0, .y = 30, .width = 128, .align = Align::Centre},
                   "12:45\nBackup done",
                   20}),
    [](const auto& row) {
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(TextLayout, WrappedLinesStayInTheirBoxAndAlignAsAsked) {
    media::CanvasFont font;
    const TextBox left{.x = 10, .y = 0, .width = 100, .wrap = true};
    // Each line of the paragraph, drawn alone, in the rows it occupies: 16 pixels each.
    for (const Align align : {Align::Left, Align::Centre, Align::Right}) {
        Canvas canvas(WHITE);
        TextBox box = left;
        box.align = align;
        const media::TextResult result = font.draw(canvas, box, kParagraph, 16, BLUE);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.lines, 4) << "The quick / brown fox / jumps over / the lazy dog";
        EXPECT_EQ(result.height, 64);
        EXPECT_LE(result.width, 100);
        EXPECT_FALSE(result.cut);
        for (int line = 0; line < result.lines; ++line) {
            const Ink ink = inkIn(canvas, line * 16, line * 16 + 16);
            ASSERT_LE(ink.left, ink.right) << "line " << line << " is empty";
            // The advances fit the box; a glyph's ink may overhang its advance by a pixel.
            EXPECT_GE(ink.left, 9) << "line " << line;
            EXPECT_LE(ink.right, 110) << "line " << line;
            // A glyph's side bearings are a pixel or two in DejaVu Sans at 16 pixels.
            if (align == Align::Left) {
                EXPECT_LE(ink.left, 12) << "line " << line;
            } else if (align == Align::Right) {
                EXPECT_GE(ink.right, 106) << "line " << line;
            } else {
                EXPECT_LE(std::abs((ink.left - 10) - (109 - ink.right)), 3) << "line " << line;
            }
        }
    }
}

TEST(TextLayout, MetricsAreTheFacesAtTheSize) {
    media::CanvasFont font;
    // DejaVu Sans: ascender 1901, descender -483, line gap 0 of 2048 units to the em.
    const auto metrics = font.metrics(100);
    ASSERT_TRUE(metrics.has_value());
    EXPECT_EQ(metrics->pixelSize, 100u);
    EXPECT_NEAR(metrics->ascent, 93, 1);
    EXPECT_NEAR(metrics->descent, 24, 1);
    EXPECT_NEAR(metrics->lineHeight, 117, 1);
    EXPECT_FALSE(font.metrics(0).has_value());
    EXPECT_FALSE(font.metrics(media::kMaxPixelSize + 1).has_value());
    // The line height given is the distance from line to line.
    const media::TextResult spaced = font.measure({.lineHeight = 30}, "a\nb\nc", 16);
    EXPECT_EQ(spaced.lines, 3);
    EXPECT_EQ(spaced.height, 90);
    Canvas canvas(WHITE);
    font.draw(canvas, {.x = 0, .y = 0, .lineHeight = 60}, "x\nx", 16, BLUE);
    const Ink first = inkIn(canvas, 0, 60);
    const Ink second = inkIn(canvas, 60, 128);
    EXPECT_EQ(second.top - first.top, 60);
}

TEST(TextLayout, KerningIsApplied) {
    // DejaVu Sans kerns "AV" closer than its two glyphs' advances.
    media::CanvasFont font;
    EXPECT_LT(font.width("AV", 40), font.width("A", 40) + font.width("V", 40));
    Canvas kerned(WHITE);
    font.draw(kerned, 0, 0, "AV", 40, BLUE);
    Canvas apart(WHITE);
    font.draw(apart, 0, 0, "A", 40, BLUE);
    font.draw(apart, font.width("A", 40), 0, "V", 40, BLUE);
    EXPECT_LT(inkIn(kerned).right, inkIn(apart).right);
}

// The text moved by (dx, dy) is the same picture moved by as much, at every edge: nothing of it
// is clipped or shifted before it leaves the canvas, and nothing wraps around.
TEST(TextLayout, ClippedAtEveryEdgeAsAWholeMovedAcross) {
    media::CanvasFont font;
    constexpr const char* kText = "Wg|j\nMy";
    Canvas middle(WHITE);
    font.draw(middle, 40, 40, kText, 24, BLUE);
    const Ink ink = inkIn(middle);
    ASSERT_GT(ink.left, 36);
    ASSERT_GT(ink.top, 40);
    struct Move {
        int dx;
        int dy;
    };
    // Ink at column 0 and at row 0, at the right and the bottom edge, and past each.
    for (const Move m : {Move{-ink.left, 0}, Move{0, -ink.top}, Move{-ink.left - 5, -ink.top - 7},
                         Move{127 - ink.right, 0}, Move{0, 127 - ink.bottom},
                         Move{127 - ink.right + 9, 127 - ink.bottom + 3}, Move{-60, 70}}) {
        Canvas moved(WHITE);
        const media::TextResult result =
            font.draw(moved, {.x = 40 + m.dx, .y = 40 + m.dy}, kText, 24, BLUE);
        for (int y = 0; y < Canvas::kHeight; ++y) {
            for (int x = 0; x < Canvas::kWidth; ++x) {
                const int fromX = x - m.dx;
                const int fromY = y - m.dy;
                const Rgb565 want = fromX >= 0 && fromX < 128 && fromY >= 0 && fromY < 128
                                        ? middle.at(fromX, fromY)
                                        : WHITE;
                ASSERT_EQ(moved.at(x, y), want)
                    << "moved by " << m.dx << ", " << m.dy << ": at " << x << ", " << y;
            }
        }
        const bool within = ink.left + m.dx >= 0 && ink.right + m.dx <= 127 &&
                            ink.top + m.dy >= 0 && ink.bottom + m.dy <= 127;
        EXPECT_EQ(result.cut, !within) << "moved by " << m.dx << ", " << m.dy;
    }
}

TEST(TextLayout, PositionsAndSizesAtTheirLimitsNeitherOverflowNorDrawWrongly) {
    media::CanvasFont font;
    const int width = font.width("WWWW", 16);
    ASSERT_GT(width, 40);
    struct Case {
        int x;
        int y;
    };
    // Far outside: nothing drawn, the width as anywhere else, the text counted as cut.
    for (const Case c : {Case{INT_MAX - 5, 0}, Case{INT_MAX, INT_MAX}, Case{INT_MIN, INT_MIN},
                         Case{0, INT_MAX - 3}, Case{0, INT_MIN}, Case{-1'000'000, 20}}) {
        Canvas canvas(WHITE);
        const media::TextResult result =
            font.draw(canvas, {.x = c.x, .y = c.y}, "WWWW\nWWWW", 16, BLUE);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.width, width) << c.x << ", " << c.y;
        EXPECT_TRUE(result.cut) << c.x << ", " << c.y;
        EXPECT_TRUE(blank(canvas)) << c.x << ", " << c.y;
    }
    // Right-aligned from far left into the canvas: the pen comes back from beyond INT_MIN.
    Canvas aligned(WHITE);
    font.draw(aligned, {.x = INT_MIN, .y = 0, .width = INT_MAX, .align = Align::Right}, "W", 16,
              BLUE);
    EXPECT_TRUE(blank(aligned));
    // The largest size draws; beyond it, and 0, is an error that says so, and nothing is drawn.
    Canvas big(WHITE);
    const media::TextResult largest = font.draw(big, {.x = -300, .y = -200}, "\u2588",
                                                media::kMaxPixelSize, BLUE);  // a full block
    EXPECT_EQ(largest.error, "");
    EXPECT_GT(largest.width, 1000);
    EXPECT_EQ(big.at(0, 0), BLUE);
    EXPECT_EQ(big.at(127, 127), BLUE);
    for (const unsigned size : {0u, media::kMaxPixelSize + 1, 100'000u, 4'000'000'000u}) {
        Canvas canvas(WHITE);
        const media::TextResult result = font.draw(canvas, {}, "Size", size, BLUE);
        EXPECT_NE(result.error.find(std::to_string(size)), std::string::npos) << result.error;
        EXPECT_EQ(result.width, 0);
        EXPECT_TRUE(blank(canvas));
        EXPECT_EQ(font.width("Size", size), 0);
    }
    // A long text at a large size: widths add up, without overflow.
    const std::string many(130'000, 'x');
    const int one = font.width("x", 1000);
    const media::TextResult longLine = font.measure({}, many, 1000);
    EXPECT_EQ(static_cast<int64_t>(longLine.width), int64_t{one} * 130'000);
    EXPECT_EQ(font.measure({}, std::string(1'100'000, 'W'), media::kMaxPixelSize).width, INT_MAX)
        << "a width beyond an int is the largest int";
}

// One font drawn at one size after another, and with the fallback off and on again, draws what a
// fresh font draws each time: nothing of an earlier size or choice is kept where it is wrong.
TEST(TextLayout, EachCallDrawsAsAFreshFontWould) {
    media::CanvasFont font;
    const auto fresh = [](unsigned size, bool fallback) {
        auto canvas = std::make_unique<Canvas>(WHITE);
        media::CanvasFont alone;
        alone.useFallback(fallback);
        alone.draw(*canvas, {.x = 3, .y = 5}, "Ag \u4e16", size, BLUE);
        return canvas;
    };
    struct Call {
        unsigned size;
        bool fallback;
    };
    for (const Call call : {Call{16, true}, Call{30, true}, Call{16, true}, Call{16, false},
                            Call{30, false}, Call{16, true}}) {
        Canvas canvas(WHITE);
        font.useFallback(call.fallback);
        font.draw(canvas, {.x = 3, .y = 5}, "Ag \u4e16", call.size, BLUE);
        const auto want = fresh(call.size, call.fallback);
        bool same = true;
        for (int y = 0; y < Canvas::kHeight && same; ++y) {
            for (int x = 0; x < Canvas::kWidth && same; ++x) {
                same = canvas.at(x, y) == want->at(x, y);
            }
        }
        EXPECT_TRUE(same) << "size " << call.size << (call.fallback ? ", fallback" : "");
    }
}

TEST(TextLayout, BadBoxesAreErrors) {
    media::CanvasFont font;
    EXPECT_NE(font.measure({.wrap = true}, "x", 16).error, "");
    EXPECT_NE(font.measure({.width = -1}, "x", 16).error, "");
    EXPECT_NE(font.measure({.lineHeight = -1}, "x", 16).error, "");
}

// fixtures/cross.bdf: 8 pixels, ascent 7; 'A' an 8 x 8 cross whose bottom row is below the
// baseline, 'B' a 2 x 2 block 2 pixels above it, 1 pixel right of its pen, with an advance of 4.
TEST(TextFaces, BitmapFaceDrawsItsPixelsAtItsOwnSize) {
    media::CanvasFont font(MEDIA_FIXTURE_DIR "/cross.bdf");
    ASSERT_TRUE(font.ok()) << font.error();
    const auto metrics = font.metrics(20);
    ASSERT_TRUE(metrics.has_value());
    EXPECT_EQ(metrics->pixelSize, 8u) << "its only size";
    EXPECT_EQ(metrics->ascent, 7);
    Canvas canvas(WHITE);
    const media::TextResult result = font.draw(canvas, {.x = 10, .y = 20}, "AB", 20, BLUE);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.pixelSize, 8u);
    EXPECT_EQ(result.width, 12);
    const unsigned rows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    for (int y = 0; y < Canvas::kHeight; ++y) {
        for (int x = 0; x < Canvas::kWidth; ++x) {
            bool set = false;
            if (x >= 10 && x < 18 && y >= 20 && y < 28) {
                set = (rows[y - 20] >> (7 - (x - 10)) & 1) != 0;  // 'A', its top at the line's
            }
            if (x >= 19 && x < 21 && y >= 23 && y < 25) {
                set = true;  // 'B': baseline 27, 4 rows up; pen 18, 1 to the right
            }
            ASSERT_EQ(canvas.at(x, y), set ? BLUE : WHITE) << x << ", " << y;
        }
    }
}

TEST(TextFaces, WhatIsNoFaceIsRefusedWithoutHanging) {
    testsupport::TemporaryFolder folder("media-faces-");
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = (folder / "text.ttf").string();
    std::ofstream(text) << "not a face\n";
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c : {Case{fifo, fifo + ": not a regular file"},
                          Case{folder.string(), folder.string() + ": not a regular file"},
                          Case{text, text + ": not a font FreeType can read"},
                          Case{(folder / "none").string(), "No such file or directory"}}) {
        media::CanvasFont font(c.path);
        EXPECT_FALSE(font.ok()) << c.path;
        EXPECT_NE(font.error().find(c.says), std::string::npos) << font.error();
        Canvas canvas(WHITE);
        EXPECT_EQ(font.draw(canvas, {}, "x", 16, BLUE).error, font.error());
    }
}

}  // namespace
