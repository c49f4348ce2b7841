// SPDX-License-Identifier: MIT
// What the glass shows: mounting, colour filter, widening, blank pages, PNG files.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "case_name.h"
#include "panel_fixture.h"
#include "temporary_folder.h"

namespace boardsim::testing {
namespace {

constexpr Rgb888 kRed{255, 0, 0};
constexpr Rgb888 kBlue{0, 0, 255};

// Every glass pixel is background except (u, v), which is colour.
void expectOnlyPixel(const GlassImage& glass, unsigned u, unsigned v, Rgb888 colour,
                     Rgb888 background) {
    GlassImage expected;
    expected.pixels.fill(background);
    expected.pixels[v * kGlassWidth + u] = colour;
    if (glass == expected) {
        return;
    }
    // Reports the first wrong pixel alone, by position. With a width of 128, index 300 is glass
    // (44, 2). The int{} conversions are needed because a uint8_t would print as a character.
    for (unsigned i = 0; i < glass.pixels.size(); ++i) {
        if (glass.pixels[i] != expected.pixels[i]) {
            const Rgb888 got = glass.pixels[i];
            ADD_FAILURE() << "first difference at glass (" << i % kGlassWidth << ", "
                          << i / kGlassWidth << "): " << int{got.r} << "," << int{got.g} << ","
                          << int{got.b};
            return;
        }
    }
}

struct MountCase {
    const char* name;
    uint8_t madctl;  // with the offsets the driver uses: x + 1, y + 2
    unsigned x, y;   // panel pixel
    unsigned u, v;   // glass pixel
};

class GlassMount : public PanelFixture, public ::testing::WithParamInterface<MountCase> {};

// The memory is filled with white first, so a red pixel in the wrong place shows. Bit 0x20
// exchanges the counters, so y drives physical columns. Panel row 20 goes out as counter 22: 0x68
// mirrors it to column 131 - 22 = 109, shown at v = 20, while 0x28 keeps column 22, shown at v =
// 107.
TEST_P(GlassMount, PanelPixelLandsOnItsGlassPixel) {
    const MountCase& mount = GetParam();
    bringUp(mount.madctl);
    fillMemory(0xFFFF);
    window(mount.x + 1, mount.y + 2, mount.x + 1, mount.y + 2);
    pixels565(0xF800, 1);
    expectOnlyPixel(renderGlass(panel, true), mount.u, mount.v, kRed, kGlassWhite);
}

INSTANTIATE_TEST_SUITE_P(Ways, GlassMount,
                         ::testing::Values(MountCase{"Way5Origin", 0x68, 0, 0, 0, 0},
                                           MountCase{"Way5Point", 0x68, 10, 20, 10, 20},
                                           MountCase{"Way5RightEdge", 0x68, 127, 0, 127, 0},
                                           MountCase{"Way5BottomRight", 0x68, 127, 127, 127, 127},
                                           MountCase{"Way4Origin", 0x28, 0, 0, 0, 127},
                                           MountCase{"Way4Point", 0x28, 10, 20, 10, 107},
                                           MountCase{"Way4LastRow", 0x28, 5, 127, 5, 0}),
                         testsupport::CaseName{});

using GlassTest = PanelFixture;

TEST_F(GlassTest, Way5ClearFillsEveryGlassPixelAndOnlyThose) {
    bringUp(0x68);
    fillMemory(0x0000);
    // The counters cover 1 to 128 and 2 to 129, which 0x68 turns into physical rows 1 to 128 and
    // physical columns 2 to 129.
    window(1, 2, 128, 129);
    pixels565(0xFC07, 128 * 128);
    GlassImage expected;
    // 0xFC07 widened: red 31 becomes 255, green 32 becomes 32 * 4 + 2 = 130, blue 7 becomes 7 * 8
    // + 1 = 57.
    expected.pixels.fill(Rgb888{255, 130, 57});
    EXPECT_EQ(renderGlass(panel, true), expected);
    // The invisible border around the glass is untouched.
    EXPECT_EQ(panel.memory(1, 1), (Rgb666{0, 0, 0}));
    // The four checks probe one cell beyond each side: columns 1 and 130, rows 0 and 129.
    EXPECT_EQ(panel.memory(130, 128), (Rgb666{0, 0, 0}));
    EXPECT_EQ(panel.memory(2, 0), (Rgb666{0, 0, 0}));
    EXPECT_EQ(panel.memory(2, 129), (Rgb666{0, 0, 0}));
}

// 0x60 is 0x68 without the 0x08 bit. White reads the same with red and blue exchanged, so the
// background stays as it is and only the one pixel changes.
TEST_F(GlassTest, BgrBitClearSwapsRedAndBlue) {
    bringUp(0x60);
    fillMemory(0xFFFF);
    window(1, 2, 1, 2);
    pixels565(0xF800, 1);
    expectOnlyPixel(renderGlass(panel, true), 0, 0, kBlue, kGlassWhite);
}

struct FormatCase {
    const char* name;
    uint8_t pixelFormat;
    std::vector<uint8_t> bytes;
    std::vector<Rgb888> shown;  // on glass (0, 0), (1, 0), ...
};

class PixelFormats : public PanelFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PixelFormats, BytesAssembleAndWidenByBitReplication) {
    const FormatCase& format = GetParam();
    bringUp(0x68, format.pixelFormat);
    // A single row, so the assembled pixels lie side by side from glass (0, 0) on.
    window(1, 2, 128, 2);
    for (uint8_t byte : format.bytes) {
        send(byte, true);
    }
    const GlassImage glass = renderGlass(panel, true);
    for (unsigned u = 0; u < format.shown.size(); ++u) {
        const Rgb888 got = glass.at(u, 0);
        EXPECT_EQ(got, format.shown[u])
            << "glass (" << u << ", 0) is " << int{got.r} << "," << int{got.g} << "," << int{got.b};
    }
}

// The 12-bit format packs two pixels into three bytes: F8 0A 5F is F, 8, 0 and A, 5, F, and each
// digit is doubled, so 8 becomes 0x88 = 136. The 18-bit format uses the upper six bits of each
// byte: 0x80 is 32 and widens to 130, while 0xFC and 0xFF both show as 255.
INSTANTIATE_TEST_SUITE_P(
    ThreeFormats, PixelFormats,
    ::testing::Values(FormatCase{"Rgb565",
                                 kPixelFormat16,
                                 {0xFF, 0xFF, 0xFC, 0x07, 0x00, 0x00, 0x08, 0x21},
                                 {{255, 255, 255}, {255, 130, 57}, {0, 0, 0}, {8, 4, 8}}},
                      FormatCase{"Rgb666",
                                 kPixelFormat18,
                                 {0xFC, 0x80, 0x04, 0x04, 0xFF, 0x00},
                                 {{255, 130, 4}, {4, 255, 0}}},
                      FormatCase{"Rgb444",
                                 kPixelFormat12,
                                 {0xF8, 0x0A, 0x5F, 0x12, 0x34, 0x56},
                                 {{255, 136, 0}, {170, 85, 255}, {17, 34, 51}, {68, 85, 102}}}),
    testsupport::CaseName{});

struct PageCase {
    const char* name;
    std::function<void(PanelFixture&)> setUp;
    bool backlight;
    Rgb888 page;
};

class BlankPages : public PanelFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(BlankPages, WholeGlassIsOneColour) {
    const PageCase& page = GetParam();
    page.setUp(*this);
    GlassImage expected;
    expected.pixels.fill(page.page);
    EXPECT_EQ(renderGlass(panel, page.backlight), expected);
}

// Red memory gives the blank pages their meaning: if display off or sleep let the memory through,
// the glass would be red, not white.
void awakeAndRed(PanelFixture& f) {
    f.bringUp(0x68);
    f.fillMemory(0xF800);
}

// The backlight decides first: without it the glass is black even when the panel is awake and
// holds red. With it, the glass stays white until the panel is both awake and switched on.
INSTANTIATE_TEST_SUITE_P(
    States, BlankPages,
    ::testing::Values(PageCase{"NeverInitialised", [](PanelFixture&) {}, true, kGlassWhite},
                      PageCase{"BacklightOff", [](PanelFixture&) {}, false, kGlassBlack},
                      PageCase{"DisplayOff",
                               [](PanelFixture& f) {
                                   awakeAndRed(f);
                                   f.command(command::kDisplayOff);
                               },
                               true, kGlassWhite},
                      PageCase{"Asleep",
                               [](PanelFixture& f) {
                                   awakeAndRed(f);
                                   f.command(command::kSleepIn);
                               },
                               true, kGlassWhite},
                      PageCase{"AwakeButUnlit", awakeAndRed, false, kGlassBlack},
                      PageCase{"AwakeAndLit", awakeAndRed, true, kRed}),
    testsupport::CaseName{});

// The glass is kGlassWidth pixels across and kGlassHeight down, stored row by row: the two are
// kept apart, so that a panel of another size changes the two constants and nothing else.
TEST(GlassImage, RowsAreTheWidthAcrossAndTheHeightDown) {
    static_assert(std::tuple_size_v<decltype(GlassImage::pixels)> == kGlassWidth * kGlassHeight);
    GlassImage image;
    // The last pixel of row 0 and the first of row 1 are neighbours in storage but at opposite
    // ends of the glass, so at() with its arguments exchanged would read other pixels.
    image.pixels[kGlassWidth - 1] = kRed;
    image.pixels[kGlassWidth] = kBlue;
    EXPECT_EQ(image.at(kGlassWidth - 1, 0), kRed);
    EXPECT_EQ(image.at(0, 1), kBlue);
    // Nothing wrote this pixel: a new image starts black.
    EXPECT_EQ(image.at(kGlassWidth - 1, kGlassHeight - 1), kGlassBlack);
}

TEST(GlassPng, WritesAndReadsBackTheSameImage) {
    GlassImage image;
    // Red repeats every 256 pixels and green counts blocks of 128, so together they give each of
    // the 128 * 128 pixels its own colour. A shifted, flipped or transposed picture cannot compare
    // equal.
    for (unsigned i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 7),
                           static_cast<uint8_t>(i * 31)};
    }
    const testsupport::TemporaryFolder folder("glass-png-");
    const std::string path = (folder / "glass_round_trip.png").string();
    std::string error;
    ASSERT_TRUE(writePng(path, image, error)) << error;
    GlassImage back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_EQ(back, image);
    std::remove(path.c_str());
}

// Covers a path whose folder does not exist, for both writing and reading, and a file that opens
// but holds plain text.
TEST(GlassPng, FailuresNameTheFile) {
    const testsupport::TemporaryFolder folder("glass-png-");
    const std::string dir = folder.string() + "/";
    const std::string missing = dir + "no_such_folder/out.png";
    const std::string notPng = dir + "not_a_png.png";
    if (std::FILE* file = std::fopen(notPng.c_str(), "w")) {
        std::fputs("not a picture\n", file);
        std::fclose(file);
    }
    GlassImage image;
    std::string error;
    EXPECT_FALSE(writePng(missing, image, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The write above failed on the same path, so its old message would satisfy the next check
    // even if readPng() set none.
    error.clear();
    EXPECT_FALSE(readPng(missing, image, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(readPng(notPng, image, error));
    EXPECT_NE(error.find(notPng), std::string::npos) << error;
    std::remove(notPng.c_str());
}

}  // namespace
}  // namespace boardsim::testing
