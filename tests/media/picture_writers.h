// SPDX-License-Identifier: MIT
// Picture files for the tests, written with libpng and libjpeg or byte by byte: each from RGBA
// pixels the test states, with the options a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

// w x h RGBA pixels, row after row from the top.
struct Pixels {
    unsigned w = 0;
    unsigned h = 0;
    std::vector<uint8_t> rgba;
    uint8_t* at(unsigned x, unsigned y) { return rgba.data() + (std::size_t{y} * w + x) * 4; }
};

// Four quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
Pixels quadrants(unsigned w, unsigned h);
// Every pixel the one colour.
Pixels plain(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

struct PngOptions {
    int bitDepth = 8;         // 8 or 16 (16: each sample v written as v * 257)
    bool alpha = false;       // RGBA rather than RGB
    bool interlaced = false;  // Adam7
    double gamma = 0;         // a gAMA chunk with this file gamma, 0: none
    int orientation = 0;      // an eXIf chunk with this orientation, 0: none
    // Through a palette of the pixels' colours (at most 256), alpha in a tRNS chunk; or grey
    // (the red channel, alpha kept when `alpha`). Either takes bitDepth 8.
    bool palette = false;
    bool grey = false;
};
void writePng(const std::string& path, const Pixels& pixels, const PngOptions& options = {});
// A w x h RGB PNG of zeros, written a row at a time (small on disk, huge decoded).
void writeZeroPng(const std::string& path, unsigned w, unsigned h);

struct JpegOptions {
    int quality = 95;
    bool progressive = false;
    int orientation = 0;  // an APP1 EXIF marker with this orientation, 0: none
    // CMYK: the pixels' RGB is turned into ink (K = 255 - max, as a printer would) and written
    // as CMYK or YCCK with or without the Adobe marker (with it the values are inverted).
    bool cmyk = false;
    bool ycck = false;
    bool adobe = true;
};
void writeJpeg(const std::string& path, const Pixels& pixels, const JpegOptions& options = {});

// A BMP's bytes: header of `infoSize` bytes, then optional masks and palette, then the rows
// (each row as given, padded to 4 bytes), bottom-up unless topDown.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;  // as the header says it (negative: top-down)
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    std::vector<uint32_t> masks = {};             // after the 40-byte header or inside a longer one
    std::vector<uint32_t> palette = {};           // 0x00RRGGBB each
    std::vector<std::vector<uint8_t>> rows = {};  // in file order, unpadded
};
std::vector<uint8_t> bmpBytes(const BmpSpec& spec);

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);

}  // namespace picturetest
