// SPDX-License-Identifier: MIT
// Picture files for the tests, written with libpng and libjpeg (their writers, not the code
// under test) or byte by byte.
#include "picture_writers.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace picturetest {

Pixels plain(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The pixels are four bytes each, red, green, blue, alpha, row after row from the top. The
    // count is widened to size_t before multiplying, so that w * h is not cut to 32 bits.
    Pixels pixels{w, h, {}};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        pixels.rgba.insert(pixels.rgba.end(), {r, g, b, a});
    }
    return pixels;
}

// Red and green above, blue and white below. The four corners all differ, so any turn or mirroring
// of the picture can be told from its corners; with odd sizes the extra column and row go to the
// right and bottom.
Pixels quadrants(unsigned w, unsigned h) {
    Pixels pixels = plain(w, h, 0, 0, 0);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            uint8_t* p = pixels.at(x, y);
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
            p[2] = bottom ? 255 : 0;
        }
    }
    return pixels;
}

namespace {

// EXIF data (TIFF header, little-endian) with one entry: the orientation.
std::vector<uint8_t> exif(int orientation, bool withPrefix) {
    const uint8_t o = static_cast<uint8_t>(orientation);
    const std::vector<uint8_t> tiff = {'I',  'I',  42, 0, 8, 0, 0, 0,              // header
                                       1,    0,                                    // one entry
                                       0x12, 0x01, 3,  0, 1, 0, 0, 0, o, 0, 0, 0,  // orientation
                                       0,    0,    0,  0};  // no next directory
    // A PNG eXIf chunk holds the bare TIFF data, while a JPEG APP1 segment needs "Exif" and two
    // zero bytes before it: 26 bytes against 32.
    if (!withPrefix) {
        return tiff;
    }
    // Built in one piece: g++ 12's Release build takes an insert after a short assignment for
    // an overread (-Wstringop-overread, a false alarm).
    std::vector<uint8_t> data(6 + tiff.size());
    const uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
    std::copy(std::begin(prefix), std::end(prefix), data.begin());
    std::copy(tiff.begin(), tiff.end(), data.begin() + 6);
    return data;
}

}  // namespace

void writePng(const std::string& path, const Pixels& pixels, const PngOptions& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this function only: the test is marked as failed, but the caller goes
    // on unless it checks. It also requires the function to return void.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // Samples per pixel, which must agree with the colour type chosen next: 1 for a palette index,
    // 1 or 2 for grey, 3 or 4 for colour, the larger one with alpha.
    const int channels = options.palette ? 1 : (options.grey ? 1 : 3) + (options.alpha ? 1 : 0);
    const int type = options.palette ? PNG_COLOR_TYPE_PALETTE
                     : options.grey
                         ? (options.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                         : (options.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, pixels.w, pixels.h, options.bitDepth, type,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<std::array<uint8_t, 4>> colours;  // the palette, in the order first met
    std::vector<uint8_t> indices;
    // A palette picture may have at most 256 different colours, as an index is one byte, and needs
    // a bitDepth of 8, as one whole byte per pixel is written. Alpha is part of the comparison, so
    // the same colour at two opacities takes two entries.
    if (options.palette) {
        for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
            const std::array<uint8_t, 4> c = {pixels.rgba[i], pixels.rgba[i + 1],
                                              pixels.rgba[i + 2], pixels.rgba[i + 3]};
            auto found = std::find(colours.begin(), colours.end(), c);
            if (found == colours.end()) {
                colours.push_back(c);
                found = colours.end() - 1;
            }
            indices.push_back(static_cast<uint8_t>(found - colours.begin()));
        }
        std::vector<png_color> plte;
        std::vector<png_byte> trns;
        for (const auto& c : colours) {
            plte.push_back({c[0], c[1], c[2]});
            trns.push_back(c[3]);
        }
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
        // One alpha for each palette entry, in the same order, so an index finds its colour and
        // its opacity at the same position.
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
    if (options.gamma > 0) {
        png_set_gAMA(png, info, options.gamma);
    }
    std::vector<uint8_t> exifData;
    if (options.orientation != 0) {
        exifData = exif(options.orientation, false);
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exifData.size()), exifData.data());
    }
    // This writes the chunks that go before the pixels, so the palette, gamma and orientation have
    // to be set on info by now.
    png_write_info(png, info);
    // For Adam7 libpng returns 7 passes and expects all the full rows in each of them, picking out
    // the pixels of the pass itself; hence the outer loop over the whole picture.
    const int passes = options.interlaced ? png_set_interlace_handling(png) : 1;
    // The depth has to be 8 or 16: anything less gives 0 bytes a sample and an empty row.
    const std::size_t sampleBytes = options.bitDepth / 8;
    std::vector<uint8_t> row(pixels.w * channels * sampleBytes);
    for (int pass = 0; pass < passes; ++pass) {
        for (unsigned y = 0; y < pixels.h; ++y) {
            std::size_t at = 0;
            for (unsigned x = 0; x < pixels.w; ++x) {
                const std::size_t pixel = std::size_t{y} * pixels.w + x;
                const uint8_t* p = pixels.rgba.data() + pixel * 4;
                if (options.palette) {
                    row[at++] = indices[pixel];
                    continue;
                }
                for (int c = 0; c < channels; ++c) {
                    // Grey is taken from the red byte alone, with no weighting of green and blue,
                    // so a picture meant as grey should have equal channels.
                    row[at++] = options.grey && c == 1 ? p[3] : p[c];
                    if (sampleBytes == 2) {
                        row[at++] = p[c];  // v * 257, big-endian
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeZeroPng(const std::string& path, unsigned w, unsigned h) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    // The limits are checked when the header is set, so they have to be raised before
    // png_set_IHDR().
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // wider than a million too
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // One row of zeros is written h times, so 8192 x 8192 needs a buffer of 24576 bytes here,
    // where a Pixels of that size would take 256 MB.
    const std::vector<uint8_t> row(std::size_t{w} * 3, 0);
    for (unsigned y = 0; y < h; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeJpeg(const std::string& path, const Pixels& pixels, const JpegOptions& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress(), which may already report
    // through it. The standard one prints its message and ends the process.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = pixels.w;
    info.image_height = pixels.h;
    info.input_components = options.cmyk ? 4 : 3;
    info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before this call, and whatever departs
    // from the defaults comes after it.
    jpeg_set_defaults(&info);
    if (options.cmyk) {
        jpeg_set_colorspace(&info, options.ycck ? JCS_YCCK : JCS_CMYK);
        // jpeg_set_colorspace() switches the Adobe marker on by itself for CMYK and YCCK, so the
        // choice must be made after it or it would be overwritten.
        info.write_Adobe_marker = options.adobe ? TRUE : FALSE;
    }
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) {
        // The scan script is built from the components and colour space, so both have to be final
        // by now.
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (options.orientation != 0) {
        const std::vector<uint8_t> data = exif(options.orientation, true);
        // Extra markers are accepted only between jpeg_start_compress() and the first scanline.
        jpeg_write_marker(&info, JPEG_APP0 + 1, data.data(), static_cast<unsigned>(data.size()));
    }
    // Four bytes a pixel are enough for both layouts; RGB uses the first three quarters.
    std::vector<uint8_t> row(std::size_t{pixels.w} * 4);
    while (info.next_scanline < pixels.h) {
        const uint8_t* p = pixels.rgba.data() + std::size_t{info.next_scanline} * pixels.w * 4;
        for (unsigned x = 0; x < pixels.w; ++x, p += 4) {
            if (options.cmyk) {
                // Black is what the brightest channel lacks, and the inks make up the rest: (200,
                // 100, 50) gives k = 55 and inks 0, 127 and 191. For pure black k is 255 and the
                // divisor would be 0, so the inks are set to 0.
                const uint8_t k = static_cast<uint8_t>(255 - std::max({p[0], p[1], p[2]}));
                const auto ink = [&](uint8_t v) {
                    return static_cast<uint8_t>(k == 255 ? 0 : (255 - v - k) * 255 / (255 - k));
                };
                const std::array<uint8_t, 4> cmyk = {ink(p[0]), ink(p[1]), ink(p[2]), k};
                for (int c = 0; c < 4; ++c) {
                    // Files with the Adobe marker customarily hold CMYK inverted, 255 meaning no
                    // ink, so the example above is stored as 255, 128, 64, 200.
                    row[x * 4 + c] = options.adobe ? static_cast<uint8_t>(255 - cmyk[c]) : cmyk[c];
                }
            } else {
                row[x * 3] = p[0];
                row[x * 3 + 1] = p[1];
                row[x * 3 + 2] = p[2];
            }
        }
        JSAMPROW rows = row.data();
        // This advances next_scanline, which ends the loop and selects the next source row.
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

std::vector<uint8_t> bmpBytes(const BmpSpec& spec) {
    std::vector<uint8_t> out;
    // Appends the low `bytes` bytes of the value, lowest first, as BMP wants its numbers.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    // The sizes count the rows given, not spec.height, so a header can promise rows that are not
    // there; a caller may then lengthen the file itself.
    const uint32_t rowsHeld = static_cast<uint32_t>(spec.rows.size());
    // Bits rounded up to whole groups of 32, in bytes: 5 pixels of 24 bits are 120 bits, so 151 /
    // 32 = 4 groups, 16 bytes.
    const uint32_t stride = (static_cast<uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
    const bool masksAfter = spec.infoSize == 40 && !spec.masks.empty();
    // Where the pixels begin: a 40-byte header with two palette colours and no masks gives 14 + 40
    // + 8 = 62.
    const uint32_t offset = 14 + spec.infoSize +
                            (masksAfter ? 4 * static_cast<uint32_t>(spec.masks.size()) : 0) +
                            4 * static_cast<uint32_t>(spec.palette.size());
    out = {'B', 'M'};
    put(offset + stride * rowsHeld, 4);
    put(0, 4);
    put(offset, 4);
    put(spec.infoSize, 4);
    put(static_cast<uint32_t>(spec.width), 4);
    // A negative height, BMP's sign for rows stored from the top down, keeps its bit pattern
    // through the cast.
    put(static_cast<uint32_t>(spec.height), 4);
    put(1, 2);
    put(spec.bits, 2);
    put(spec.compression, 4);
    put(stride * rowsHeld, 4);
    put(2835, 4);
    put(2835, 4);
    put(static_cast<uint32_t>(spec.palette.size()), 4);
    put(0, 4);
    // The masks start at byte 54 either way: after a 40-byte header they are extra, in a longer
    // one they are its next fields.
    for (uint32_t mask : spec.masks) {
        put(mask, 4);
    }
    // Fills the rest of a longer header with zeros, so that the palette starts where offset
    // assumes: with 108 bytes and four masks, 70 bytes grow to 122.
    out.resize(14 + spec.infoSize + (masksAfter ? 4 * spec.masks.size() : 0), 0);
    for (uint32_t colour : spec.palette) {
        put(colour, 4);  // blue, green, red, 0
    }
    for (const std::vector<uint8_t>& row : spec.rows) {
        out.insert(out.end(), row.begin(), row.end());
        // Every row ends up exactly stride bytes long, a longer one being cut. The filler would
        // show up as colour if a reader took padding for pixels.
        out.resize(out.size() + stride - row.size(), 0xEE);  // padding that is not zero
    }
    return out;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The iterator pair is taken as a range, not as two elements. A file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace picturetest
