// SPDX-License-Identifier: MIT
// What each decoder reads, pixel by pixel: BMP of every uncompressed kind (palettes, 16 bits
// 5-5-5 and 5-6-5, bit-field masks, alpha, top-down and bottom-up, rows of odd width), PNG
// gamma and 16-bit samples and interlacing, JPEG in CMYK and YCCK, EXIF orientations, a JPEG
// cut short or with stray bytes, and the mean of a reduced picture. Every picture is asymmetric
// and every expected value written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "canvas_image.h"
#include "picture_writers.h"
#include "temporary_folder.h"

namespace {

using namespace picturetest;
using Rgba = std::array<int, 4>;

// Four bytes a pixel, rows without padding: (2, 1) in a picture 3 wide starts at byte (1 x 3 + 2)
// x 4 = 20. Nothing checks the bounds, so x and y must lie inside the picture; size assertions
// should come before calls.
Rgba pixelOf(const media::Picture& picture, unsigned x, unsigned y) {
    const uint8_t* p = picture.rgba.data() + (std::size_t{y} * picture.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance) {
    for (int c = 0; c < 4; ++c) {
        // The bound is inclusive and holds for each channel by itself, alpha too: with a tolerance
        // of 24 a difference of 24 passes and 25 fails.
        if (std::abs(got[c] - want[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "(" << got[0] << "," << got[1] << "," << got[2] << "," << got[3]
                   << ") is not (" << want[0] << "," << want[1] << "," << want[2] << "," << want[3]
                   << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture object for each test, so folder_ is constructed anew each time.
// Within one test the loops reuse a file name, so each write has to replace the previous case's
// file.
class PictureDecoding : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    testsupport::TemporaryFolder folder_{"media-decode-"};
};

struct BmpCase {
    const char* what;
    BmpSpec spec;
    // The expected size stands apart from the spec because a top-down BMP has a negative height
    // there, while the decoded height is positive.
    unsigned w, h;
    std::vector<std::pair<std::array<unsigned, 2>, Rgba>> pixels;  // (x, y) and RGBA
};

// Rows are listed in the order the file stores them, so a positive height takes the bottom row
// first. Bytes within a 24-bit row run blue, green, red, and the lists leave out the padding.
std::vector<BmpCase> bmpCases() {
    // 3 x 2 in 24 bits: 9 bytes a row and 3 of padding. Top row 10.. 90, bottom row 100.. 180.
    const std::vector<uint8_t> top = {30, 20, 10, 60, 50, 40, 90, 80, 70};
    const std::vector<uint8_t> bottom = {120, 110, 100, 150, 140, 130, 180, 170, 160};
    // Both row orders must give these same four corners. No two are alike, so a flipped, mirrored
    // or channel-swapped result fails.
    const std::vector<std::pair<std::array<unsigned, 2>, Rgba>> rgb3x2 = {
        {{0, 0}, {10, 20, 30, 255}},
        {{2, 0}, {70, 80, 90, 255}},
        {{0, 1}, {100, 110, 120, 255}},
        {{2, 1}, {160, 170, 180, 255}}};
    // Entries are 0xRRGGBB and are found by index: 5 is (A0, B0, C0), and 200 lies past the six
    // entries. In the 4-bit case the high half of a byte is the left pixel, so 0x20, 0x10 reads as
    // indices 2, 0, 1: green, red, blue.
    const std::vector<uint32_t> palette = {0xFF0000, 0x0000FF, 0x00FF00,
                                           0x102030, 0x405060, 0xA0B0C0};
    // 16-bit pixels are little-endian: 0x10, 0x42 is 0x4210, which holds 16 in each 5-bit field,
    // and 16 x 255 / 31 = 131.6 gives 132. Likewise 0x0400 holds 32 in the 6-bit green field, and
    // 32 x 255 / 63 = 129.5 gives 130. Where an alpha mask is given, a pixel of alpha 0 still
    // keeps its colour, as (255, 0, 0, 0) shows.
    return {
        {"24 bits bottom-up", {.width = 3, .height = 2, .rows = {bottom, top}}, 3, 2, rgb3x2},
        {"24 bits top-down", {.width = 3, .height = -2, .rows = {top, bottom}}, 3, 2, rgb3x2},
        {"1 bit",
         {.width = 10,
          .height = 1,
          .bits = 1,
          .palette = {0xFF0000, 0x0000FF},
          .rows = {{0b10110000, 0b01000000}}},
         10,
         1,
         {{{0, 0}, {0, 0, 255, 255}},
          {{1, 0}, {255, 0, 0, 255}},
          {{3, 0}, {0, 0, 255, 255}},
          {{8, 0}, {255, 0, 0, 255}},
          {{9, 0}, {0, 0, 255, 255}}}},
        {"4 bits",
         {.width = 3, .height = 1, .bits = 4, .palette = palette, .rows = {{0x20, 0x10}}},
         3,
         1,
         {{{0, 0}, {0, 255, 0, 255}}, {{1, 0}, {255, 0, 0, 255}}, {{2, 0}, {0, 0, 255, 255}}}},
        {"8 bits, an index beyond the palette is black",
         {.width = 3, .height = 1, .bits = 8, .palette = palette, .rows = {{5, 3, 200}}},
         3,
         1,
         {{{0, 0}, {0xA0, 0xB0, 0xC0, 255}},
          {{1, 0}, {0x10, 0x20, 0x30, 255}},
          {{2, 0}, {0, 0, 0, 255}}}},
        {"16 bits 5-5-5",
         {.width = 3, .height = 1, .bits = 16, .rows = {{0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42}}},
         3,
         1,
         {{{0, 0}, {255, 0, 0, 255}},
          {{1, 0}, {0, 255, 0, 255}},
          {{2, 0}, {132, 132, 132, 255}}}},  // 16 of 31
        {"16 bits 5-6-5 through masks",
         {.width = 2,
          .height = 1,
          .bits = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .rows = {{0xE0, 0x07, 0x00, 0x04}}},
         2,
         1,
         {{{0, 0}, {0, 255, 0, 255}}, {{1, 0}, {0, 130, 0, 255}}}},  // 32 of 63
        {"32 bits, masks in RGBX order",
         {.width = 1,
          .height = 1,
          .bits = 32,
          .compression = 3,
          .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
          .rows = {{10, 20, 30, 0}}},
         1,
         1,
         {{{0, 0}, {10, 20, 30, 255}}}},
        {"32 bits, a version 5 header with an alpha mask",
         {.width = 2,
          .height = 1,
          .bits = 32,
          .compression = 3,
          .infoSize = 124,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          .rows = {{30, 20, 10, 128, 0, 0, 255, 0}}},
         2,
         1,
         {{{0, 0}, {10, 20, 30, 128}}, {{1, 0}, {255, 0, 0, 0}}}},
        {"32 bits BGRX: the fourth byte is not alpha",
         {.width = 1, .height = 1, .bits = 32, .rows = {{30, 20, 10, 0}}},
         1,
         1,
         {{{0, 0}, {10, 20, 30, 255}}}},
    };
}

TEST_F(PictureDecoding, EveryUncompressedBmpKind) {
    for (const BmpCase& c : bmpCases()) {
        SCOPED_TRACE(c.what);
        const std::string file = path("case.bmp");
        writeBytes(file, bmpBytes(c.spec));
        // A new picture for each case, so that nothing decoded earlier can satisfy the checks.
        media::Picture picture;
        // readPicture returns its error as text, and an empty string means success. A failed
        // ASSERT leaves the test, so the remaining kinds are then not tried.
        ASSERT_EQ(media::readPicture(file, picture), "");
        ASSERT_EQ(picture.width, c.w);
        ASSERT_EQ(picture.height, c.h);
        for (const auto& [at, want] : c.pixels) {
            // A tolerance of 0: uncompressed samples must come out exactly, including the scaled
            // 5- and 6-bit ones.
            EXPECT_TRUE(near(pixelOf(picture, at[0], at[1]), want, 0)) << at[0] << "," << at[1];
        }
    }
}

// The OS/2 core header: 12 bytes, unsigned 16-bit sizes, a palette of 3-byte entries.
TEST_F(PictureDecoding, BmpWithTheCoreHeader) {
    // The offsets fit together: 14 bytes of file header, 12 of core header and 6 of palette make
    // 32, and two rows of 4 bytes end the file at 40. The core header has no colour count, so only
    // the pixel offset tells that the palette has two entries and not 256. The 0xEE bytes pad each
    // row to 4; a reader stepping by 3 would take one as the first pixel of the top row.
    const std::vector<uint8_t> bytes = {
        'B', 'M', 40,  0,    0, 0, 0, 0, 0, 0, 32, 0, 0, 0,  // file header: pixels at 32
        12,  0,   0,   0,    3, 0, 2, 0, 1, 0, 8,  0,        // 3 x 2, 8 bits a pixel
        0,   0,   255, 255,  0, 0,                           // palette: red, blue (as B, G, R)
        1,   0,   1,   0xEE,                                 // bottom row: blue, red, blue
        0,   0,   1,   0xEE};                                // top row: red, red, blue
    const std::string file = path("core.bmp");
    writeBytes(file, bytes);
    media::Picture picture;
    ASSERT_EQ(media::readPicture(file, picture), "");
    ASSERT_EQ(picture.width, 3u);
    ASSERT_EQ(picture.height, 2u);
    EXPECT_TRUE(near(pixelOf(picture, 0, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixelOf(picture, 2, 0), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(pixelOf(picture, 0, 1), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(pixelOf(picture, 1, 1), {255, 0, 0, 255}, 0));
}

TEST_F(PictureDecoding, BmpKindsNotReadAreNamed) {
    struct Case {
        BmpSpec spec;
        std::string error;
    };
    // The last case declares two rows but supplies one, so the header is acceptable and the
    // failure comes from the missing pixel data.
    const std::vector<Case> cases = {
        {{.width = 2, .height = 1, .bits = 8, .compression = 1, .palette = {0}, .rows = {{0, 0}}},
         "run-length compressed BMP is not read (only uncompressed BMP)"},
        {{.width = 2, .height = 1, .bits = 2, .rows = {{0}}},
         "a BMP of 2 bits a pixel is not read (1, 4, 8, 16, 24 or 32 are)"},
        {{.width = 2, .height = 1, .bits = 24, .infoSize = 20, .rows = {{0, 0, 0, 0, 0, 0}}},
         "the BMP's header of 20 bytes is of no known kind"},
        {{.width = 3, .height = 2, .rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}}},
         "the BMP ends before its last row of pixels"},
    };
    for (const Case& c : cases) {
        const std::string file = path("refused.bmp");
        writeBytes(file, bmpBytes(c.spec));
        media::Picture picture;
        // The whole message is compared, including the path in front, so rewording an error in the
        // reader means changing it here too.
        EXPECT_EQ(media::readPicture(file, picture), file + ": " + c.error);
    }
}

// A picture read for a small area is reduced by whole boxes, each the mean rounded to nearest:
// six 16s and three 15s make 15.67, so 16 (truncated: 15).
TEST_F(PictureDecoding, AReducedPixelIsTheRoundedMeanOfItsBox) {
    std::vector<std::vector<uint8_t>> rows;  // 6 x 3, bottom-up
    for (int r = 0; r < 3; ++r) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 6; ++x) {
            // Row 0 is the bottom one and holds the three 15s; the two above hold the six 16s, and
            // (6 x 16 + 3 x 15) / 9 = 15.67. The right half is a flat 200, so a box reaching
            // across column 3 would spoil both results.
            const uint8_t red = x >= 3 ? 200 : (r == 0 ? 15 : 16);
            // The order is blue, green, red, so the varying value goes last.
            row.insert(row.end(), {0, 0, red});
        }
        rows.push_back(row);
    }
    const std::string file = path("box.bmp");
    writeBytes(file, bmpBytes({.width = 6, .height = 3, .rows = rows}));
    media::Picture picture;
    // 6 / 2 and 3 / 1 both make 3, so each result pixel stands for one box of 3 x 3.
    ASSERT_EQ(media::readPicture(file, picture, {media::Fit::Inside, 2, 1}), "");
    ASSERT_EQ(picture.width, 2u);
    ASSERT_EQ(picture.height, 1u);
    // fileWidth keeps the width before reduction, while width is that of the pixels held.
    EXPECT_EQ(picture.fileWidth, 6u);
    EXPECT_TRUE(near(pixelOf(picture, 0, 0), {16, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixelOf(picture, 1, 0), {200, 0, 0, 255}, 0));
    // Fitted into 2 x 3 the width decides (a third); filling 2 x 3 the height does (whole).
    ASSERT_EQ(media::readPicture(file, picture, {media::Fit::Inside, 2, 3}), "");
    EXPECT_EQ(picture.width, 2u);
    ASSERT_EQ(media::readPicture(file, picture, {media::Fit::Cover, 2, 3}), "");
    EXPECT_EQ(picture.width, 6u);
    EXPECT_EQ(picture.height, 3u);
    // Here both sides allow a reduction by three, so even filling the area gives the small
    // picture.
    ASSERT_EQ(media::readPicture(file, picture, {media::Fit::Cover, 2, 1}), "");
    EXPECT_EQ(picture.width, 2u);
}

// Gamma is applied only where the file asks for it (a gAMA chunk); 16-bit samples are scaled.
TEST_F(PictureDecoding, PngGammaOnlyWhereTheFileAsks) {
    struct Case {
        const char* what;
        PngOptions options;
        int want;  // what a grey of 155 decodes to
    };
    // A gAMA of 1/2.2 cancels against a display gamma of 2.2, so 155 stays as it is. With gAMA 1.0
    // the samples are linear: 155 / 255 = 0.608, raised to 1/2.2 is 0.797, which is 203 of 255.
    const std::vector<Case> cases = {
        {"8 bits", {}, 155},
        {"16 bits without gAMA", {.bitDepth = 16}, 155},
        {"16 bits with the usual gAMA", {.bitDepth = 16, .gamma = 1 / 2.2}, 155},
        {"8 bits, linear (gAMA 1.0)", {.gamma = 1.0}, 203},  // 255 x (155/255)^(1/2.2)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("grey.png");
        writePng(file, plain(3, 2, 155, 155, 155), c.options);
        media::Picture picture;
        ASSERT_EQ(media::readPicture(file, picture), "");
        // One step of tolerance leaves room for rounding in the gamma and 16-bit conversions.
        EXPECT_TRUE(near(pixelOf(picture, 2, 1), {c.want, c.want, c.want, 255}, 1));
    }
}

// Palette with transparency, grey with and without alpha: all RGBA.
TEST_F(PictureDecoding, PngOfEveryColourType) {
    // Three kinds of pixel in one picture: opaque background, half transparent at the bottom right
    // and fully transparent at the bottom left.
    Pixels pixels = plain(3, 2, 10, 20, 30);
    // The temporary array lives until the end of the full expression, so its data() stays valid
    // while copy_n runs.
    std::copy_n(std::array<uint8_t, 4>{200, 100, 50, 128}.data(), 4, pixels.at(2, 1));
    std::copy_n(std::array<uint8_t, 4>{0, 0, 0, 0}.data(), 4, pixels.at(0, 1));
    struct Case {
        const char* what;
        PngOptions options;
        Rgba topLeft, bottomLeft, bottomRight;
    };
    // Grey output follows the first channel of the source, not a weighted brightness: (10, 20, 30)
    // becomes 10 and (200, 100, 50) becomes 200. Without an alpha channel in the file the
    // transparency is lost, so the clear pixel reads back as opaque black.
    const std::vector<Case> cases = {
        {"palette with tRNS",
         {.palette = true},
         {10, 20, 30, 255},
         {0, 0, 0, 0},
         {200, 100, 50, 128}},
        {"grey", {.grey = true}, {10, 10, 10, 255}, {0, 0, 0, 255}, {200, 200, 200, 255}},
        {"grey and alpha",
         {.alpha = true, .grey = true},
         {10, 10, 10, 255},
         {0, 0, 0, 0},
         {200, 200, 200, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("kind.png");
        writePng(file, pixels, c.options);
        media::Picture picture;
        ASSERT_EQ(media::readPicture(file, picture), "");
        EXPECT_TRUE(near(pixelOf(picture, 0, 0), c.topLeft, 0));
        EXPECT_TRUE(near(pixelOf(picture, 0, 1), c.bottomLeft, 0));
        EXPECT_TRUE(near(pixelOf(picture, 2, 1), c.bottomRight, 0));
    }
}

TEST_F(PictureDecoding, InterlacedPngIsTheSamePicture) {
    Pixels pixels = quadrants(13, 7);  // odd sizes: passes of unequal length, some empty
    // The changed pixels sit in the last row, in opposite corners, so a misplaced pixel shows. In
    // PNG's interlacing both arrive in the fifth pass, while (12, 0), checked below, arrives in
    // the second.
    pixels.at(12, 6)[3] = 40;
    pixels.at(0, 6)[0] = 77;
    for (const bool alpha : {false, true}) {
        const std::string flat = path("flat.png");
        const std::string laced = path("laced.png");
        writePng(flat, pixels, {.alpha = alpha});
        writePng(laced, pixels, {.alpha = alpha, .interlaced = true});
        media::Picture a;
        media::Picture b;
        ASSERT_EQ(media::readPicture(flat, a), "");
        ASSERT_EQ(media::readPicture(laced, b), "");
        // Equality alone would also hold if both files were misread in the same way, so fixed
        // values are checked afterwards.
        EXPECT_EQ(a.rgba, b.rgba);
        EXPECT_TRUE(near(pixelOf(b, 0, 6), {77, 0, 255, 255}, 0));
        // The 40 survives only in files written with an alpha channel; otherwise the pixel is
        // opaque.
        EXPECT_TRUE(near(pixelOf(b, 12, 6), {255, 255, 255, alpha ? 40 : 255}, 0));
        EXPECT_TRUE(near(pixelOf(b, 12, 0), {0, 255, 0, 255}, 0));
    }
}

// Stored quadrants red | green over blue | white, as each orientation shows them upright.
TEST_F(PictureDecoding, ExifOrientationTurnsThePictureUpright) {
    constexpr Rgba R{255, 0, 0, 255};
    constexpr Rgba G{0, 255, 0, 255};
    constexpr Rgba B{0, 0, 255, 255};
    constexpr Rgba W{255, 255, 255, 255};
    struct Case {
        int orientation;
        std::array<Rgba, 4> upright;  // top-left, top-right, bottom-left, bottom-right
    };
    // Orientation 6, for example, needs a quarter turn clockwise: the stored top-left red moves to
    // the top right and the bottom-left blue to the top left, giving B R over W G.
    const std::vector<Case> cases = {
        {1, {R, G, B, W}}, {2, {G, R, W, B}}, {3, {W, B, G, R}}, {4, {B, W, R, G}},
        {5, {R, B, G, W}}, {6, {B, R, W, G}}, {7, {W, G, B, R}}, {8, {G, W, R, B}},
    };
    for (const Case& c : cases) {
        for (const bool png : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (png ? " PNG" : " JPEG"));
            const std::string file = path(png ? "turned.png" : "turned.jpg");
            if (png) {
                writePng(file, quadrants(64, 32), {.orientation = c.orientation});
            } else {
                writeJpeg(file, quadrants(64, 32), {.orientation = c.orientation});
            }
            media::Picture picture;
            ASSERT_EQ(media::readPicture(file, picture), "");
            // Orientations 5 to 8 exchange the sides, so the stored 64 x 32 becomes 32 x 64; 1 to
            // 4 keep the size.
            const bool turned = c.orientation >= 5;
            ASSERT_EQ(picture.width, turned ? 32u : 64u);
            ASSERT_EQ(picture.height, turned ? 64u : 32u);
            // The file's width is reported as turned too, not as stored.
            EXPECT_EQ(picture.fileWidth, picture.width);
            // The samples are the middles of the quadrants, at 16 and 48 across and 8 and 24 down
            // for 64 x 32, away from the borders where JPEG blurs colours together.
            const unsigned qx = picture.width / 4;
            const unsigned qy = picture.height / 4;
            // 24 absorbs JPEG loss but cannot confuse two quadrants, whose colours differ by 255
            // in at least one channel.
            EXPECT_TRUE(near(pixelOf(picture, qx, qy), c.upright[0], 24));
            EXPECT_TRUE(near(pixelOf(picture, 3 * qx, qy), c.upright[1], 24));
            EXPECT_TRUE(near(pixelOf(picture, qx, 3 * qy), c.upright[2], 24));
            EXPECT_TRUE(near(pixelOf(picture, 3 * qx, 3 * qy), c.upright[3], 24));
        }
    }
}

TEST_F(PictureDecoding, CmykAndYcckJpegsInTheirColours) {
    struct Case {
        const char* what;
        JpegOptions options;
    };
    // The same pixels must come back from all three files, although Adobe files store the inks
    // inverted and the one without the marker does not. A decoder that ignored the marker would
    // turn one sort into its complement.
    const std::vector<Case> cases = {
        {"CMYK, Adobe (inverted)", {.cmyk = true}},
        {"YCCK, Adobe (inverted)", {.cmyk = true, .ycck = true}},
        {"CMYK without the Adobe marker", {.cmyk = true, .adobe = false}},
    };
    Pixels pixels = quadrants(32, 32);
    for (unsigned y = 16; y < 32; ++y) {  // bottom-right a grey of 128 rather than white
        for (unsigned x = 16; x < 32; ++x) {
            // Only the three colour bytes are filled; the alpha byte stays as it was.
            std::fill_n(pixels.at(x, y), 3, 128);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("ink.jpg");
        writeJpeg(file, pixels, c.options);
        media::Picture picture;
        ASSERT_EQ(media::readPicture(file, picture), "");
        EXPECT_TRUE(near(pixelOf(picture, 4, 4), {255, 0, 0, 255}, 24));
        EXPECT_TRUE(near(pixelOf(picture, 27, 4), {0, 255, 0, 255}, 24));
        EXPECT_TRUE(near(pixelOf(picture, 4, 27), {0, 0, 255, 255}, 24));
        EXPECT_TRUE(near(pixelOf(picture, 27, 27), {128, 128, 128, 255}, 24));
    }
}

// A 128 x 128 JPEG: red above, blue below, with some texture so that its scan is most of it.
Pixels textured() {
    Pixels pixels = plain(128, 128, 0, 0, 0);
    // A fixed seed gives the same texture, and so the same input, on each run. The arithmetic is
    // unsigned, so its overflow wraps by definition.
    uint32_t noise = 12345;
    for (unsigned y = 0; y < 128; ++y) {
        for (unsigned x = 0; x < 128; ++x) {
            noise = noise * 1103515245 + 12345;
            // The remainder is 0 to 40, so n is -20 to 20. The upper bits are used because the low
            // bits of such a generator repeat after short periods.
            const int n = static_cast<int>((noise >> 16) % 41) - 20;
            uint8_t* p = pixels.at(x, y);
            // The sums stay between 0 and 240, so the casts to a byte cannot wrap.
            p[0] = static_cast<uint8_t>(y < 64 ? 220 + n : 20 + n);
            p[1] = static_cast<uint8_t>(30 + n);
            p[2] = static_cast<uint8_t>(y < 64 ? 20 + n : 220 + n);
        }
    }
    return pixels;
}

// Where the scan's marker (FF DA) is; 0 if nowhere.
std::size_t sosAt(const std::vector<uint8_t>& bytes) {
    // The search starts behind the two bytes that open a JPEG, so a real find is never 0 and 0 can
    // mean none. It compares plain bytes without following segment lengths, and input of fewer
    // than four bytes gives 0.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            return i;
        }
    }
    return 0;
}

// Cut mid-scan: the rows the file holds are shown, the rest left transparent (the canvas keeps
// what it holds there, no grey blocks), and what libjpeg warned is said.
TEST_F(PictureDecoding, AJpegCutShortShowsWhatItHolds) {
    const std::string whole = path("whole.jpg");
    writeJpeg(whole, textured(), {.quality = 90});
    std::vector<uint8_t> bytes = readBytes(whole);
    // Multiplying first keeps the fraction exact in integers: a file of 20000 bytes would be cut
    // to 6600.
    bytes.resize(bytes.size() * 3 / 10 + 600);  // about a third of the scan
    const std::string cut = path("cut.jpg");
    writeBytes(cut, bytes);
    media::Picture picture;
    // A truncated file still counts as read; the loss is told only through picture.warning.
    ASSERT_EQ(media::readPicture(cut, picture), "");
    EXPECT_EQ(picture.warning,
              "libjpeg warned: Premature end of JPEG file; the rows it lacks are left "
              "transparent");
    ASSERT_EQ(picture.width, 128u);
    // 40 covers the texture's swing of 20 either way plus the JPEG loss.
    EXPECT_TRUE(near(pixelOf(picture, 64, 3), {220, 30, 20, 255}, 40)) << "the top is there";
    EXPECT_EQ(pixelOf(picture, 64, 127)[3], 0) << "the bottom is not";
    // The canvas starts in a colour the picture lacks, so finding it in the low rows proves that
    // nothing was drawn there.
    Canvas canvas(0x07E0);
    media::drawActual(canvas, picture, 0, 0);
    EXPECT_EQ(canvas.at(64, 127), 0x07E0);
    EXPECT_EQ(canvas.at(5, 120), 0x07E0);

    // A progressive JPEG cut short still has every row, at a lower quality.
    const std::string progressive = path("progressive.jpg");
    writeJpeg(progressive, textured(), {.quality = 90, .progressive = true});
    bytes = readBytes(progressive);
    bytes.resize(bytes.size() * 6 / 10);
    writeBytes(cut, bytes);
    // The same picture object is used again, so this also shows that a new read replaces the
    // earlier pixels and warning.
    ASSERT_EQ(media::readPicture(cut, picture), "");
    // No mention of lacking rows here: each scan of a progressive file refines the whole picture,
    // so a cut costs detail and not rows. The wider tolerance of 60 below allows for that detail.
    EXPECT_EQ(picture.warning, "libjpeg warned: Premature end of JPEG file");
    EXPECT_TRUE(near(pixelOf(picture, 64, 120), {20, 30, 220, 255}, 60));

    // Cut just after the scan begins: no row to show, an error.
    bytes = readBytes(whole);
    const std::size_t scan = sosAt(bytes);
    // With 0 the next line would keep just the first 20 bytes of the file, and a different failure
    // would be tested.
    ASSERT_NE(scan, 0u);
    // For three colour components the scan's marker and header take 14 bytes, which leaves 6 bytes
    // of coded data, too few for a row.
    bytes.resize(scan + 20);
    writeBytes(cut, bytes);
    // When nothing can be shown the libjpeg warning becomes part of the returned error.
    EXPECT_EQ(media::readPicture(cut, picture),
              cut +
                  ": the JPEG holds no row that can be decoded (libjpeg warned: Premature end "
                  "of JPEG file)");
}

// Stray bytes before the scan: the whole picture, and the warning.
TEST_F(PictureDecoding, AJpegWithStrayBytesIsDecodedWhole) {
    const std::string whole = path("whole.jpg");
    writeJpeg(whole, textured(), {.quality = 90});
    std::vector<uint8_t> bytes = readBytes(whole);
    const std::size_t scan = sosAt(bytes);
    ASSERT_NE(scan, 0u);
    // The bytes go directly before FF DA, between two segments, where a decoder looks for the next
    // marker. None of them is FF, so they cannot pass for one, and libjpeg's count of 3 matches
    // those inserted.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(scan), {0x12, 0x34, 0x56});
    const std::string stray = path("stray.jpg");
    writeBytes(stray, bytes);
    media::Picture picture;
    ASSERT_EQ(media::readPicture(stray, picture), "");
    EXPECT_EQ(picture.warning,
              "libjpeg warned: Corrupt JPEG data: 3 extraneous bytes before marker 0xda");
    EXPECT_TRUE(near(pixelOf(picture, 64, 3), {220, 30, 20, 255}, 40));
    // A row near the bottom must hold its colour as well, which tells this case from the cut file,
    // whose last rows stay transparent.
    EXPECT_TRUE(near(pixelOf(picture, 64, 124), {20, 30, 220, 255}, 40));
}

}  // namespace
