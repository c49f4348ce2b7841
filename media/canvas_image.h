// SPDX-License-Identifier: MIT
// Pictures into a canvas: PNG (libpng), JPEG (libjpeg-turbo) and uncompressed BMP files,
// fitted into a rectangle with their aspect kept, cropped to fill one, or 1:1 at a position,
// composited over what the canvas holds. The decoders take their memory from the heap, so this
// library stands beside the drawing library, not in it.
//
// A large picture is decoded at a reduced size, no smaller than it is to be drawn (libjpeg's
// DCT scaling, then whole pixel boxes averaged a row at a time): an 8192 x 8192 file fitted to
// the panel takes a few megabytes. Coordinates are signed; whatever lies outside the canvas
// is clipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LCD_Canvas.h"

namespace media {

// 8-bit red, green, blue and alpha (0 transparent to 255 opaque, not premultiplied), row
// after row from the top, upright (as the file's orientation tag says).
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4 bytes
    // The file's own size, upright, before any reduction on reading.
    unsigned fileWidth = 0;
    unsigned fileHeight = 0;
    // What the decoder warned about a file it decoded anyway (a JPEG cut short: the rows it
    // lacks are transparent); "" when nothing.
    std::string warning;

    // Whether the pixels are all there for the size. A picture that is not draws nothing.
    bool whole() const {
        return rgba.size() == static_cast<std::size_t>(width) * height * 4 &&
               (width == 0) == (height == 0);
    }
};

// A rectangle of the canvas: columns x0 .. x1 - 1, rows y0 .. y1 - 1; any part may lie outside.
struct Area {
    int x0 = 0;
    int y0 = 0;
    int x1 = Canvas::kWidth;
    int y1 = Canvas::kHeight;
};

// How a picture is going to be drawn, so that a large one is decoded only as large as needed.
enum class Fit {
    Own,     // at its own size (drawActual)
    Inside,  // fitted into the area, aspect kept (drawFitted)
    Cover,   // filling the area, cropped (drawFilled)
};
struct ReadFor {
    Fit fit = Fit::Own;
    int width = 0;  // the area's size, for Inside and Cover
    int height = 0;
};
inline constexpr ReadFor kFittedToCanvas{Fit::Inside, Canvas::kWidth, Canvas::kHeight};

// Files whose picture has more pixels than this, or a side longer than kMaxPictureSide, are
// refused unread.
inline constexpr uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
inline constexpr unsigned kMaxPictureSide = 65535;
// A picture is held in memory at its own size only up to this many pixels (4 bytes each).
inline constexpr uint64_t kMaxHeldPixels = 16ull * 1024 * 1024;
// The most libjpeg may take for its own work (a progressive JPEG holds all its coefficients).
inline constexpr uint64_t kMaxJpegWorkBytes = 128ull * 1024 * 1024;

// Reads the file, whose kind is told by its first bytes; "" on success, otherwise what went
// wrong ("FILE: ..."), and the picture is left empty. Only regular files are read (a FIFO or a
// device is refused at once). Not enough memory is an error like any other.
std::string readPicture(const std::string& path, Picture& picture, ReadFor readFor = {});

// Scaled to the largest size that fits the area with its aspect kept, centred in it; the rest
// of the area is left as it is. Shrinking averages the pixels each one covers.
void drawFitted(Canvas& canvas, const Picture& picture, Area area = {});
// Scaled to the smallest size that covers the area with its aspect kept, centred on it, and
// cropped to it.
void drawFilled(Canvas& canvas, const Picture& picture, Area area = {});
// At its own size with its top-left at (x, y).
void drawActual(Canvas& canvas, const Picture& picture, int x, int y);

}  // namespace media
