// SPDX-License-Identifier: MIT
// Pictures into a canvas: PNG, JPEG and BMP files written by the test, larger and smaller than
// the canvas, fitted with their aspect kept or drawn 1:1; corrupt and cut-short files of each
// kind are clear errors that leave the canvas alone.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "canvas_image.h"
#include "picture_writers.h"

namespace {

namespace fs = std::filesystem;

// The test pictures: the left half red, the right half blue.
picturetest::Pixels halves(unsigned w, unsigned h) {
    // The whole picture starts blue, and only the red and blue bytes of the left half are changed
    // below, so green and alpha stay as plain() set them.
    picturetest::Pixels pixels = picturetest::plain(w, h, 0, 0, 255);
    for (unsigned y = 0; y < h; ++y) {
        // The division rounds down, so with an odd width the middle column stays blue: 5 pixels
        // give 2 red and 3 blue.
        for (unsigned x = 0; x < w / 2; ++x) {
            pixels.at(x, y)[0] = 255;
            pixels.at(x, y)[2] = 0;
        }
    }
    return pixels;
}

void writePng(const std::string& path, unsigned w, unsigned h) {
    picturetest::writePng(path, halves(w, h));
}

void writeJpeg(const std::string& path, unsigned w, unsigned h) {
    picturetest::writeJpeg(path, halves(w, h));
}

// 24 bits a pixel, bottom-up, rows padded to 4 bytes.
void writeBmp(const std::string& path, unsigned w, unsigned h) {
    const picturetest::Pixels pixels = halves(w, h);
    picturetest::BmpSpec spec{.width = static_cast<int32_t>(w), .height = static_cast<int32_t>(h)};
    for (unsigned r = 0; r < h; ++r) {
        std::vector<uint8_t> row;
        for (unsigned x = 0; x < w; ++x) {
            const uint8_t* p = pixels.rgba.data() + (std::size_t{h - 1 - r} * w + x) * 4;
            // BMP stores blue first, so the red, green, blue of the picture are turned round and
            // the alpha is dropped.
            row.insert(row.end(), {p[2], p[1], p[0]});
        }
        // The row goes in unpadded; bmpBytes() fills it up to the stride.
        spec.rows.push_back(row);
    }
    picturetest::writeBytes(path, picturetest::bmpBytes(spec));
}

// One kind of file, the parameter of the suite: the same tests run for each, with its writer, its
// colour error and the place where its file is damaged.
struct Format {
    const char* name;
    void (*write)(const std::string&, unsigned, unsigned);
    int tolerance;  // per 8-bit channel (JPEG is lossy)
    // A byte range overwritten with garbage that the decoder must notice.
    std::size_t corruptFrom;
    std::size_t corruptLength;
};

class Pictures : public ::testing::TestWithParam<Format> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "media-test-XXXXXX").string();
        // mkdtemp() writes the unique name over the X's in place, so it needs the string's own
        // buffer; folder_ is set only once the folder exists.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    // The name carries the size but no extension, so the reader has to tell the kind from the
    // bytes. The same size asked for twice in a test is written over the same file.
    std::string file(unsigned w, unsigned h) {
        const std::string path = (folder_ / (std::to_string(w) + "x" + std::to_string(h))).string();
        GetParam().write(path, w, h);
        return path;
    }
    fs::path folder_;
};

// Within the format's tolerance of an 8-bit colour.
::testing::AssertionResult near(Rgb565 pixel, int r, int g, int b, int tolerance) {
    // The 5, 6 and 5 bits are shifted up with zeros below, so a full channel comes back as 248,
    // 252 and 248, not 255. The 8, 4 and 8 added to the tolerance below cover that: pure red is 7
    // off and passes with a tolerance of 0.
    const int pr = (pixel >> 11) << 3;
    const int pg = ((pixel >> 5) & 0x3F) << 2;
    const int pb = (pixel & 0x1F) << 3;
    if (std::abs(pr - r) <= tolerance + 8 && std::abs(pg - g) <= tolerance + 4 &&
        std::abs(pb - b) <= tolerance + 8) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << std::hex << pixel;
}

TEST_P(Pictures, FittedWithTheirAspectLargerOrSmaller) {
    struct Case {
        unsigned w, h;
        Coord left, top, right, bottom;  // where the fitted picture lies (exclusive ends)
    };
    // On a canvas of 128 x 128, 256 x 128 is halved to 128 x 64 and centred, (128 - 64) / 2 = 32
    // from the top; 40 x 20 is enlarged 3.2 times to the same place. 20 x 80 becomes 32 x 128 with
    // 48 free on each side, and a square fills the canvas.
    for (const Case& c : {Case{256, 128, 0, 32, 128, 96}, Case{40, 20, 0, 32, 128, 96},
                          Case{20, 80, 48, 0, 80, 128}, Case{300, 300, 0, 0, 128, 128}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        media::Picture picture;
        ASSERT_EQ(media::readPicture(file(c.w, c.h), picture), "");
        ASSERT_EQ(picture.width, c.w);
        ASSERT_EQ(picture.height, c.h);
        Canvas canvas(BLACK);
        media::drawFitted(canvas, picture);
        const int tol = GetParam().tolerance;
        const Coord middleY = static_cast<Coord>((c.top + c.bottom) / 2);
        // Both samples are the third pixel in from their edge, since right is exclusive; they stay
        // clear of the edges and of the seam between the colours.
        EXPECT_TRUE(near(canvas.at(static_cast<Coord>(c.left + 2), middleY), 255, 0, 0, tol));
        EXPECT_TRUE(near(canvas.at(static_cast<Coord>(c.right - 3), middleY), 0, 0, 255, tol));
        if (c.top > 0) {
            EXPECT_EQ(canvas.at(64, static_cast<Coord>(c.top - 1)), BLACK) << "above is left alone";
            EXPECT_NE(canvas.at(64, c.top), BLACK);
            EXPECT_EQ(canvas.at(64, c.bottom), BLACK) << "below is left alone";
        }
        if (c.left > 0) {
            EXPECT_EQ(canvas.at(static_cast<Coord>(c.left - 1), 64), BLACK);
            EXPECT_EQ(canvas.at(c.right, 64), BLACK);
        }
    }
}

TEST_P(Pictures, ActualSizeAtAPositionIsClipped) {
    media::Picture picture;
    ASSERT_EQ(media::readPicture(file(40, 20), picture), "");
    Canvas canvas(BLACK);
    // The picture would cover columns 100 to 139 and rows 110 to 129, with blue from column 120.
    // Canvas (125, 127) is therefore picture (25, 17), in the blue half.
    media::drawActual(canvas, picture, 100, 110);
    const int tol = GetParam().tolerance;
    EXPECT_EQ(canvas.at(99, 115), BLACK);
    EXPECT_TRUE(near(canvas.at(101, 111), 255, 0, 0, tol));
    EXPECT_TRUE(near(canvas.at(125, 127), 0, 0, 255, tol));
    EXPECT_EQ(canvas.at(128, 115), 0) << "nothing beyond the canvas";
    // Picture columns 30 to 39 and rows 15 to 19 land on canvas columns 0 to 9 and rows 0 to 4, so
    // (2, 2) shows picture (32, 17).
    media::drawActual(canvas, picture, -30, -15);  // only its lower right corner shows
    EXPECT_TRUE(near(canvas.at(2, 2), 0, 0, 255, tol));
}

TEST_P(Pictures, CorruptOrCutShortIsAClearError) {
    const std::string path = file(64, 64);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<char> corrupt = whole;
    for (std::size_t i = 0;
         i < GetParam().corruptLength && GetParam().corruptFrom + i < corrupt.size(); ++i) {
        corrupt[GetParam().corruptFrom + i] = static_cast<char>(0x5A ^ i);
    }
    // The header is still whole and promises all 64 rows, so the reader must notice by itself that
    // the data ends early.
    const std::vector<char> cutShort(whole.begin(), whole.begin() + whole.size() / 2);
    for (const auto& [what, bytes] :
         {std::pair{"corrupt", corrupt}, std::pair{"cut short", cutShort}}) {
        SCOPED_TRACE(what);
        const std::string bad = path + "-bad";
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before readPicture() opens it.
        std::ofstream(bad, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        media::Picture picture;
        const std::string error = media::readPicture(bad, picture);
        // Only the start of the message is compared, as the rest differs from kind to kind: each
        // error has to begin with the path.
        EXPECT_EQ(error.rfind(bad + ": ", 0), 0u) << error;
        EXPECT_EQ(picture.width, 0u);
        EXPECT_TRUE(picture.rgba.empty());
    }
}

// The BMP range is the bits-per-pixel field at bytes 28 and 29, which becomes 0x5B5A; the JPEG one
// starts right after the 2-byte start marker and the 18-byte JFIF segment.
INSTANTIATE_TEST_SUITE_P(Kinds, Pictures,
                         ::testing::Values(Format{"Png", writePng, 0, 40, 24},
                                           Format{"Jpeg", writeJpeg, 40, 20, 40},
                                           Format{"Bmp", writeBmp, 0, 28, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PictureFiles, MissingOrOfNoKnownKindIsAClearError) {
    media::Picture picture;
    EXPECT_EQ(media::readPicture("/nonexistent/picture.png", picture),
              "/nonexistent/picture.png: No such file or directory");
    std::string pattern = (fs::temp_directory_path() / "media-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string text = pattern + "/notes.txt";
    std::ofstream(text) << "just text\n";
    EXPECT_EQ(media::readPicture(text, picture), text + ": neither PNG, JPEG nor BMP");
    EXPECT_EQ(media::readPicture(pattern, picture).rfind(pattern + ": ", 0), 0u) << "a folder";
    fs::remove_all(pattern);
}

}  // namespace
