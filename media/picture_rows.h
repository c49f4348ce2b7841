// SPDX-License-Identifier: MIT
// What the decoders share: the reduction a picture is read at, and the rows they deliver
// gathered into a Picture, averaged over whole boxes of pixels where it is reduced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas_image.h"

namespace media::detail {

inline constexpr const char* kNoMemory = "not enough memory to decode it";

// The whole factor a picture of width x height (upright) may be reduced by and still be
// drawn as readFor asks without enlarging: 1 when it is not larger than that.
unsigned reductionFor(uint64_t width, uint64_t height, ReadFor readFor);

// "" when a picture of this size may be read, otherwise why not.
std::string sizeRefusal(uint64_t width, uint64_t height);

// Rows of a picture of width x height gathered into a picture reduced by a whole factor.
// Pixels never delivered stay transparent.
class PictureRows {
  public:
    // "" or why the picture cannot be held (too many pixels, not enough memory).
    std::string begin(unsigned width, unsigned height, unsigned factor);
    // `count` pixels of 4 bytes (RGBA) of row y, at columns x0, x0 + step, ...
    void put(unsigned y, unsigned x0, unsigned step, const uint8_t* rgba, unsigned count);
    // The picture, turned upright by the EXIF orientation (1 to 8; anything else is 1).
    void finish(Picture& picture, int orientation);

  private:
    std::string allocate(unsigned width, unsigned height, unsigned factor);
    unsigned width_ = 0;
    unsigned height_ = 0;
    unsigned factor_ = 1;
    unsigned outWidth_ = 0;
    unsigned outHeight_ = 0;
    std::vector<uint8_t> rgba_;  // factor 1: the pixels themselves
    // Otherwise per reduced pixel: red, green and blue times alpha, alpha, and the count.
    std::vector<uint32_t> sums_;
};

// The orientation tag of EXIF data (from "Exif\0\0" or the TIFF header on), 1 when it has none.
int exifOrientation(const uint8_t* data, std::size_t size);

// Each decoder reads the open file from its start; "" or what went wrong (without the path).
std::string decodePng(std::FILE* file, ReadFor readFor, Picture& picture);
std::string decodeJpeg(std::FILE* file, ReadFor readFor, Picture& picture);
std::string decodeBmp(std::FILE* file, uint64_t fileSize, ReadFor readFor, Picture& picture);

}  // namespace media::detail
