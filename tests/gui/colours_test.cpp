// SPDX-License-Identifier: MIT
// RGB565 from 8-bit red, green and blue and back, and the named colours, checked where they are
// computed (at compile time) and at run time over every colour.
#include <gtest/gtest.h>

#include "colours.h"

namespace {

using colours::Rgb888;
using colours::toRgb565;
using colours::toRgb888;

// Each field in its own place: 0x20, 0xc0, 0x40 is red 4 of 31, green 48 of 63, blue 8 of 31.
static_assert(toRgb565(0x20, 0xC0, 0x40) == (4 << 11 | 48 << 5 | 8));
static_assert(toRgb565(0xFF, 0xFF, 0xFF) == WHITE && toRgb565(0, 0, 0) == BLACK);
static_assert(toRgb565(0xFF, 0, 0) == RED && toRgb565(0, 0xFF, 0) == GREEN &&
              toRgb565(0, 0, 0xFF) == BLUE && toRgb565(0xFF, 0xFF, 0) == YELLOW);
// The bits below each field's top are dropped, not carried into the next field.
static_assert(toRgb565(0x07, 0x03, 0x07) == 0);
static_assert(toRgb565(0x08, 0x04, 0x08) == (1 << 11 | 1 << 5 | 1));
static_assert(toRgb888(0xF800) == Rgb888{0xFF, 0, 0});
static_assert(toRgb888(0x07E0) == Rgb888{0, 0xFF, 0});
static_assert(toRgb888(0x001F) == Rgb888{0, 0, 0xFF});
static_assert(toRgb888(4 << 11 | 48 << 5 | 8) == Rgb888{0x21, 0xC3, 0x42});
static_assert(colours::named("teal") == Rgb888{0x00, 0x80, 0x80});

TEST(Colours, EveryRgb565ComesBackThroughEightBits) {
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const Rgb888 wide = toRgb888(static_cast<Rgb565>(c));
        ASSERT_EQ(toRgb565(wide), c) << std::hex << c;
    }
}

TEST(Colours, EightBitsGoToTheNearestBelow) {
    // A field's value is the 8-bit value divided by 8 (green by 4), whatever the others are.
    for (unsigned v = 0; v < 256; ++v) {
        const auto byte = static_cast<uint8_t>(v);
        EXPECT_EQ(toRgb565(byte, 0x55, 0xAA) >> 11, v / 8);
        EXPECT_EQ((toRgb565(0x55, byte, 0xAA) >> 5) & 0x3F, v / 4);
        EXPECT_EQ(toRgb565(0x55, 0xAA, byte) & 0x1F, v / 8);
    }
}

TEST(Colours, NamedColoursAreCssBasicOnes) {
    struct Case {
        const char* name;
        Rgb888 rgb;
    };
    for (const Case& c :
         {Case{"black", {0, 0, 0}}, Case{"silver", {192, 192, 192}}, Case{"gray", {128, 128, 128}},
          Case{"Grey", {128, 128, 128}}, Case{"white", {255, 255, 255}},
          Case{"maroon", {128, 0, 0}}, Case{"red", {255, 0, 0}}, Case{"purple", {128, 0, 128}},
          Case{"fuchsia", {255, 0, 255}}, Case{"magenta", {255, 0, 255}},
          Case{"green", {0, 128, 0}}, Case{"LIME", {0, 255, 0}}, Case{"olive", {128, 128, 0}},
          Case{"yellow", {255, 255, 0}}, Case{"navy", {0, 0, 128}}, Case{"blue", {0, 0, 255}},
          Case{"teal", {0, 128, 128}}, Case{"aqua", {0, 255, 255}}, Case{"cyan", {0, 255, 255}}}) {
        EXPECT_EQ(colours::named(c.name), c.rgb) << c.name;
    }
    for (const char* unknown : {"", "re", "redd", "orange", "dark red", "whit\xc3\xa9"}) {
        EXPECT_FALSE(colours::named(unknown).has_value()) << unknown;
    }
}

}  // namespace
