// SPDX-License-Identifier: MIT
// UTF-8 text drawn anti-aliased into a canvas: a table of strings against their goldens, and
// the rules behind them (edges in between, the missing-glyph box, U+FFFD for invalid UTF-8).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "canvas_golden.h"
#include "canvas_text.h"
#include "glass.h"
#include "panel_log.h"
#include "png_file.h"
#include "utf8.h"

namespace {

// Draws strings through media::CanvasFont into a Canvas and checks the pixels, either against
// stored PNGs or by comparing and counting canvas colours. For most tests drawn makes a fresh
// white canvas with blue text at (2, 2), and picture widens a canvas into the image type that the
// PNG reader and writer take. The decoding, font error and line width tests need no golden.
constexpr const char* kCjkFace = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

std::unique_ptr<Canvas> drawn(const char* face, const std::string& text, unsigned size,
                              bool fallback = true) {
    auto canvas = std::make_unique<Canvas>(WHITE);
    media::CanvasFont font(face);
    EXPECT_TRUE(font.ok()) << font.error();
    font.useFallback(fallback);
    font.draw(*canvas, 2, 2, text, size, BLUE);
    return canvas;
}

struct TextCase {
    const char* name;
    const char* face;
    const char* text;
    unsigned size;
    bool fallback = true;  // a code point the face lacks from another installed face
};

class TextGolden : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextGolden, MatchesItsGolden) {
    const TextCase& c = GetParam();
    const auto canvas = drawn(c.face, c.text, c.size, c.fallback);
    mediatest::expectGolden(*canvas, "text-" + std::string(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TextGolden,
    ::testing::Values(TextCase{"ascii", media::kDefaultFace, "Hello, board!\nSize 14", 14},
                      TextCase{"latin", media::kDefaultFace, "Grüße, Ça va?\nÅngström ñ", 16},
                      TextCase{"greek", media::kDefaultFace, "Καλημέρα\nΩμέγα λ", 18},
                      TextCase{"cjk", kCjkFace, "你好世界\n日本語", 24},
                      TextCase{"missing", media::kDefaultFace, "a\u4e16b", 20, false},
                      // DejaVu Sans has no CJK: the installed fallback face draws it.
                      TextCase{"fallback", media::kDefaultFace, "Tokyo 東京\n你好 ok", 22},
                      TextCase{"invalid", media::kDefaultFace, "a\xff\xc3z\xe2\x82", 20},
                      TextCase{"large", media::kDefaultFace, "Ag", 90}),
    [](const auto& row) { return std::string(row.param.name); });

// The set pixels of a canvas that are neither the white background nor the text's blue.
int inBetween(const Canvas& canvas) {
    int count = 0;
    for (Coord y = 0; y < Canvas::kHeight; ++y) {
        for (Coord x = 0; x < Canvas::kWidth; ++x) {
            count += canvas.at(x, y) != WHITE && canvas.at(x, y) != BLUE ? 1 : 0;
        }
    }
    return count;
}

bool samePixels(const Canvas& a, const Canvas& b) {
    for (Coord y = 0; y < Canvas::kHeight; ++y) {
        for (Coord x = 0; x < Canvas::kWidth; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(Text, EdgesAreBlendedInBetween) {
    const auto canvas = drawn(media::kDefaultFace, "Ovals & curves", 16);
    // Without anti-aliasing the count would be 0, as each pixel would be plain white or plain
    // blue.
    EXPECT_GT(inBetween(*canvas), 20);
    // Blended over what the canvas holds: on red, the edges lie between red and blue.
    Canvas red(RED);
    media::CanvasFont font;
    font.draw(red, 2, 2, "O", 30, BLUE);
    bool mixed = false;
    for (Coord x = 0; x < 40 && !mixed; ++x) {
        const Rgb565 p = red.at(x, 20);
        // Rgb565 keeps red in its top five bits and blue in its lowest five. Plain red gives 31
        // and 0, so only a pixel with a share of both passes.
        mixed = p != RED && p != BLUE && (p >> 11) > 0 && (p & 0x1F) > 0;
    }
    EXPECT_TRUE(mixed);
}

TEST(Text, MissingGlyphIsTheFacesBoxAndInvalidUtf8IsTheReplacement) {
    // Without a fallback, two code points DejaVu Sans lacks draw the same box, which is not
    // nothing.
    const auto first = drawn(media::kDefaultFace, "\u4e16", 20, false);
    const auto second = drawn(media::kDefaultFace, "\u754c", 20, false);
    EXPECT_TRUE(samePixels(*first, *second));
    EXPECT_FALSE(samePixels(*first, Canvas(WHITE)));
    // A face that has it draws the glyph instead, and so does the fallback face.
    EXPECT_FALSE(samePixels(*drawn(kCjkFace, "\u4e16", 20), *drawn(kCjkFace, "\u754c", 20)));
    EXPECT_FALSE(samePixels(*drawn(media::kDefaultFace, "\u4e16", 20),
                            *drawn(media::kDefaultFace, "\u754c", 20)));
    // A code point no installed face has (a private-use one) is the chosen face's box.
    EXPECT_TRUE(samePixels(*drawn(media::kDefaultFace, "\U0010FFFD", 20), *first));
    // A stray byte is U+FFFD.
    EXPECT_TRUE(samePixels(*drawn(media::kDefaultFace, "\xff", 20),
                           *drawn(media::kDefaultFace, "\uFFFD", 20)));
}

TEST(Text, Utf8Decoding) {
    struct Case {
        std::string text;
        std::u32string points;
    };
    for (const Case& c :
         {Case{"az", U"az"}, Case{"\xc3\xa9", U"\u00e9"}, Case{"\xe2\x82\xac", U"\u20ac"},
          Case{"\xf0\x9f\x98\x80", U"\U0001F600"}, Case{"\xff", U"\uFFFD"},
          Case{"\x80z", U"\uFFFDz"}, Case{"\xc0\xaf", U"\uFFFD\uFFFD"},  // overlong
          Case{"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},                   // surrogate
          Case{"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},         // > U+10FFFF
          Case{"\xe2\x82", U"\uFFFD\uFFFD"},                             // cut short
          Case{"\xc3z", U"\uFFFDz"},
          // The classes of rejection one by one, each beside its nearest valid neighbour.
          Case{"\xe0\x82\x80", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte U+0080
          Case{"\xe0\xa0\x80", U"\u0800"},                        // the smallest three-byte form
          Case{"\xc3\xc3\xa9", U"\uFFFD\u00e9"},                  // a lead byte is no continuation
          Case{"\xed\xbf\xbf", U"\uFFFD\uFFFD\uFFFD"},            // the last surrogate, U+DFFF
          Case{"\xed\x9f\xbf", U"\ud7ff"},                        // just below the surrogates
          Case{"\xee\x80\x80", U"\ue000"},                        // just above them
          Case{"\xf0\x8f\xbf\xbf", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong four-byte
          Case{"\xf4\x8f\xbf\xbf", U"\U0010FFFF"},                // the last code point
          Case{"\xc2\x80", U"\u0080"}, Case{"\xdf\xbf", U"\u07ff"},
          Case{"\xf8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}}) {
        std::u32string decoded;
        for (std::size_t at = 0; at < c.text.size();) {
            decoded += media::nextCodePoint(c.text, at);
        }
        EXPECT_EQ(decoded, c.points) << c.text;
    }
}

TEST(Text, FaceThatCannotBeReadIsAClearError) {
    media::CanvasFont font("/nonexistent/face.ttf");
    EXPECT_FALSE(font.ok());
    EXPECT_NE(font.error().find("/nonexistent/face.ttf"), std::string::npos) << font.error();
    Canvas canvas(WHITE);
    // Forgets what creating the canvas may have marked, so that changed() below tells of the draw
    // alone.
    canvas.forgetChanges();
    EXPECT_EQ(font.draw(canvas, 0, 0, "x", 12, BLUE), 0);
    EXPECT_TRUE(canvas.changed().empty());
}

TEST(Text, WidthIsTheWidestLine) {
    media::CanvasFont font;
    const int one = font.width("MMMM", 16);
    EXPECT_GT(one, 30);
    // The widest line stands in the middle, so measuring just the first or the last line, or
    // adding the lines up, would give another number.
    EXPECT_EQ(font.width("MM\nMMMM\nM", 16), one);
}

}  // namespace
