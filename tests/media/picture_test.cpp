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

namespace {

namespace fs = std::filesystem;

// The test pictures: the left half red, the right half blue.
std::vector<uint8_t> halves(unsigned w, unsigned h) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
        }
    }
    return rgb;
}

void writePng(const std::string& path, unsigned w, unsigned h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    const std::vector<uint8_t> rgb = halves(w, h);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0);
}

void writeJpeg(const std::string& path, unsigned w, unsigned h) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> rgb = halves(w, h);
    while (info.next_scanline < h) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * w * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// 24 bits a pixel, bottom-up, rows padded to 4 bytes.
void writeBmp(const std::string& path, unsigned w, unsigned h) {
    const std::vector<uint8_t> rgb = halves(w, h);
    const uint32_t stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    put(out, 54 + stride * h, 4);
    put(out, 0, 4);
    put(out, 54, 4);
    put(out, 40, 4);
    put(out, w, 4);
    put(out, h, 4);
    put(out, 1, 2);
    put(out, 24, 2);
    put(out, 0, 4);
    put(out, stride * h, 4);
    put(out, 2835, 4);
    put(out, 2835, 4);
    put(out, 0, 4);
    put(out, 0, 4);
    for (unsigned r = 0; r < h; ++r) {
        const uint8_t* row = rgb.data() + static_cast<std::size_t>(h - 1 - r) * w * 3;
        for (unsigned x = 0; x < w; ++x) {
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3]);
        }
        out.resize(out.size() + stride - w * 3, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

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
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string file(unsigned w, unsigned h) {
        const std::string path = (folder_ / (std::to_string(w) + "x" + std::to_string(h))).string();
        GetParam().write(path, w, h);
        return path;
    }
    fs::path folder_;
};

// Within the format's tolerance of an 8-bit colour.
::testing::AssertionResult near(Rgb565 pixel, int r, int g, int b, int tolerance) {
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
    media::drawActual(canvas, picture, 100, 110);
    const int tol = GetParam().tolerance;
    EXPECT_EQ(canvas.at(99, 115), BLACK);
    EXPECT_TRUE(near(canvas.at(101, 111), 255, 0, 0, tol));
    EXPECT_TRUE(near(canvas.at(125, 127), 0, 0, 255, tol));
    EXPECT_EQ(canvas.at(128, 115), 0) << "nothing beyond the canvas";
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
    const std::vector<char> cutShort(whole.begin(), whole.begin() + whole.size() / 2);
    for (const auto& [what, bytes] :
         {std::pair{"corrupt", corrupt}, std::pair{"cut short", cutShort}}) {
        SCOPED_TRACE(what);
        const std::string bad = path + "-bad";
        std::ofstream(bad, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        media::Picture picture;
        const std::string error = media::readPicture(bad, picture);
        EXPECT_EQ(error.rfind(bad + ": ", 0), 0u) << error;
        EXPECT_EQ(picture.width, 0u);
        EXPECT_TRUE(picture.rgba.empty());
    }
}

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
