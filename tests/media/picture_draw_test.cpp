// SPDX-License-Identifier: MIT
// Pictures drawn into a canvas: fitted into or filling any rectangle (aspect kept, centred,
// cropped), at a position, composited over what the canvas holds, clipped at every edge with
// negative and huge coordinates; a picture without its pixels draws nothing. The pictures are
// asymmetric (four coloured quadrants), and every expectation is written out.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "canvas_image.h"
#include "picture_writers.h"
#include "temporary_folder.h"

namespace {

using picturetest::Pixels;

constexpr Rgb565 kUnder = 0x8410;  // mid grey: what the canvas holds before
constexpr Rgb565 kRed = 0xF800;
constexpr Rgb565 kGreen = 0x07E0;
constexpr Rgb565 kBlue = 0x001F;
constexpr Rgb565 kWhite = 0xFFFF;

media::Picture pictureOf(const Pixels& pixels) {
    media::Picture picture;
    picture.width = pixels.w;
    picture.height = pixels.h;
    picture.rgba = pixels.rgba;
    return picture;
}

struct Spot {
    int x, y;
    Rgb565 colour;
};

void expectSpots(const Canvas& canvas, const std::vector<Spot>& spots) {
    for (const Spot& s : spots) {
        EXPECT_EQ(canvas.at(static_cast<Coord>(s.x), static_cast<Coord>(s.y)), s.colour)
            << "at " << s.x << "," << s.y;
    }
}

bool untouched(const Canvas& canvas) {
    for (Coord y = 0; y < Canvas::kHeight; ++y) {
        for (Coord x = 0; x < Canvas::kWidth; ++x) {
            if (canvas.at(x, y) != kUnder) {
                return false;
            }
        }
    }
    return true;
}

// 40 x 20: red | green over blue | white.
const media::Picture kQuadrants = pictureOf(picturetest::quadrants(40, 20));

TEST(PictureDrawing, FittedIntoARectangleKeepsTheAspectCentred) {
    struct Case {
        const char* what;
        media::Area area;
        std::vector<Spot> spots;
    };
    const std::vector<Case> cases = {
        // 60 x 80: the picture's width fills it, 60 x 30 at rows 45 to 74.
        {"taller area",
         {10, 20, 70, 100},
         {{10, 45, kRed},
          {69, 45, kGreen},
          {10, 74, kBlue},
          {69, 74, kWhite},
          {29, 50, kRed},
          {40, 50, kGreen},
          {9, 50, kUnder},
          {70, 50, kUnder},
          {30, 44, kUnder},
          {30, 75, kUnder}}},
        // 100 x 20: its height fills it, 40 x 20 at columns 30 to 69.
        {"wider area",
         {0, 100, 100, 120},
         {{30, 100, kRed},
          {69, 100, kGreen},
          {30, 119, kBlue},
          {69, 119, kWhite},
          {29, 110, kUnder},
          {70, 110, kUnder},
          {50, 99, kUnder},
          {50, 120, kUnder}}},
        // The whole canvas: 128 x 64 at rows 32 to 95.
        {"the canvas",
         {},
         {{0, 32, kRed},
          {127, 32, kGreen},
          {0, 95, kBlue},
          {127, 95, kWhite},
          {63, 40, kRed},
          {64, 40, kGreen},
          {64, 31, kUnder},
          {64, 96, kUnder}}},
        // 41 x 100, an odd margin: 41 x 21 at rows 39 to 59, the spare row below.
        {"odd margin",
         {0, 0, 41, 100},
         {{0, 38, kUnder}, {0, 39, kRed}, {40, 39, kGreen}, {0, 59, kBlue}, {0, 60, kUnder}}},
        // Half off the left edge: what lies on the canvas is the right part.
        {"off the left edge",
         {-40, 0, 40, 40},
         {{0, 0, kGreen}, {39, 0, kGreen}, {0, 39, kWhite}, {40, 0, kUnder}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(kUnder);
        media::drawFitted(canvas, kQuadrants, c.area);
        expectSpots(canvas, c.spots);
    }
}

TEST(PictureDrawing, FilledCoversTheRectangleCroppedToIt) {
    Canvas canvas(kUnder);
    // 60 x 80: the picture's height fills it, 160 x 80 from column -40, its middle shown.
    media::drawFilled(canvas, kQuadrants, {10, 20, 70, 100});
    expectSpots(canvas, {{10, 20, kRed},
                         {69, 20, kGreen},
                         {10, 99, kBlue},
                         {69, 99, kWhite},
                         {39, 50, kRed},
                         {40, 50, kGreen},
                         {9, 50, kUnder},
                         {70, 50, kUnder},
                         {40, 19, kUnder},
                         {40, 100, kUnder}});
    // Into a wide strip: the width fills it, the middle rows shown.
    Canvas strip(kUnder);
    media::drawFilled(strip, kQuadrants, {0, 0, 128, 10});  // 128 x 64 from row -27
    expectSpots(strip, {{0, 0, kRed},
                        {127, 0, kGreen},
                        {0, 4, kRed},
                        {0, 5, kBlue},
                        {127, 9, kWhite},
                        {0, 10, kUnder}});
}

TEST(PictureDrawing, ClippedAtEveryEdgeWithNegativeAndHugeCoordinates) {
    struct Case {
        int x, y;
        std::vector<Spot> spots;  // none: the canvas is left alone
    };
    const std::vector<Case> cases = {
        {-30, -15, {{0, 0, kWhite}, {9, 4, kWhite}, {10, 0, kUnder}, {0, 5, kUnder}}},
        {110, 120, {{110, 120, kRed}, {127, 127, kRed}, {109, 120, kUnder}}},
        {-20, 125, {{0, 125, kGreen}, {19, 127, kGreen}, {20, 127, kUnder}}},
        {INT_MAX - 5, 0, {}},
        {INT_MIN, INT_MIN, {}},
        {INT_MIN + 10, 50, {}},
        {-40, 0, {}},
        {128, 0, {}},
        {0, 128, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Canvas canvas(kUnder);
        media::drawActual(canvas, kQuadrants, c.x, c.y);
        if (c.spots.empty()) {
            EXPECT_TRUE(untouched(canvas));
        }
        expectSpots(canvas, c.spots);
    }
    for (const media::Area area : {media::Area{INT_MIN, INT_MIN, INT_MIN + 100, INT_MIN + 100},
                                   media::Area{INT_MAX - 100, 0, INT_MAX, 100},
                                   media::Area{50, 50, 40, 60}, media::Area{0, 0, 0, 128}}) {
        Canvas canvas(kUnder);
        media::drawFitted(canvas, kQuadrants, area);
        media::drawFilled(canvas, kQuadrants, area);
        EXPECT_TRUE(untouched(canvas)) << area.x0 << "," << area.y0;
    }
    // A huge area centred on the canvas: the picture's middle shows, nothing wraps.
    Canvas canvas(kUnder);
    media::drawFitted(canvas, kQuadrants, {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
    expectSpots(canvas, {{0, 0, kWhite}});  // the canvas lies right of and below the centre
}

TEST(PictureDrawing, APictureWithoutItsPixelsDrawsNothing) {
    media::Picture hollow;
    hollow.width = 40;
    hollow.height = 20;
    media::Picture short_ = kQuadrants;
    short_.rgba.resize(short_.rgba.size() - 4);
    media::Picture oneSided;
    oneSided.width = 5;
    for (const media::Picture* picture : {&hollow, &short_, &oneSided}) {
        EXPECT_FALSE(picture->whole());
        Canvas canvas(kUnder);
        media::drawFitted(canvas, *picture);
        media::drawFilled(canvas, *picture, {0, 0, 50, 50});
        media::drawActual(canvas, *picture, 0, 0);
        EXPECT_TRUE(untouched(canvas));
    }
}

// Alpha is composited over what the canvas holds, not over black.
TEST(PictureDrawing, TransparencyShowsWhatTheCanvasHolds) {
    const media::Picture halfRed = pictureOf(picturetest::plain(4, 4, 255, 0, 0, 128));
    const media::Picture clear = pictureOf(picturetest::plain(4, 4, 255, 255, 255, 0));
    // 50 % red over green: (128, 127, 0), as RGB565 16 of 31 and 31 of 63.
    constexpr Rgb565 kMixed = 16 << 11 | 31 << 5;
    Canvas canvas(kGreen);
    media::drawActual(canvas, halfRed, 0, 0);
    media::drawFitted(canvas, halfRed, {10, 10, 30, 30});
    media::drawActual(canvas, clear, 50, 50);
    media::drawFitted(canvas, clear, {60, 60, 100, 100});
    expectSpots(canvas, {{0, 0, kMixed},
                         {3, 3, kMixed},
                         {4, 4, kGreen},
                         {20, 20, kMixed},
                         {51, 51, kGreen},
                         {80, 80, kGreen}});
    // Through a file: a PNG with an alpha channel keeps it.
    testsupport::TemporaryFolder folder("media-alpha-");
    const std::string png = (folder / "half-red.png").string();
    picturetest::writePng(png, picturetest::plain(4, 4, 255, 0, 0, 128), {.alpha = true});
    media::Picture read;
    ASSERT_EQ(media::readPicture(png, read), "");
    Canvas overGreen(kGreen);
    media::drawActual(overGreen, read, 0, 0);
    EXPECT_EQ(overGreen.at(1, 1), kMixed);
}

// A shrunk pixel is the mean of what it covers, rounded to nearest: 15, 16 and 16 give 15.67,
// so 16, whose top five bits are 2 (truncated, 15 would give 1).
TEST(PictureDrawing, AShrunkPixelIsTheRoundedMean) {
    Pixels pixels = picturetest::plain(3, 1, 0, 0, 0);
    pixels.at(0, 0)[0] = 15;
    pixels.at(1, 0)[0] = 16;
    pixels.at(2, 0)[0] = 16;
    Canvas canvas(kUnder);
    media::drawFitted(canvas, pictureOf(pixels), {5, 5, 6, 6});
    EXPECT_EQ(canvas.at(5, 5), 2 << 11);
    EXPECT_EQ(canvas.at(6, 5), kUnder);
}

}  // namespace
