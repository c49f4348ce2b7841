// SPDX-License-Identifier: MIT
// Pictures into a canvas: PNG (libpng), JPEG (libjpeg-turbo) and uncompressed BMP files,
// scaled to fit the canvas with their aspect kept, or 1:1 at a position. The decoders take
// their memory from the heap, so this library stands beside the drawing library, not in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LCD_Canvas.h"

namespace media {

// 8-bit RGB pixels, row after row from the top.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

// Pictures larger than this many pixels are refused rather than decoded.
inline constexpr uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// Reads the file, whose kind is told by its first bytes; "" on success, otherwise what went
// wrong ("FILE: ..."), and the picture is left empty.
std::string readPicture(const std::string& path, Picture& picture);

// Scaled to the largest size that fits the canvas's 128 x 128 with its aspect kept, centred;
// the rest of the canvas is left as it is. Shrinking averages the pixels each one covers.
void drawFitted(Canvas& canvas, const Picture& picture);
// At its own size with its top-left at (x, y), clipped to the canvas.
void drawActual(Canvas& canvas, const Picture& picture, int x, int y);

}  // namespace media
