// SPDX-License-Identifier: MIT
// Pictures handed over by Python (Pillow's bytes, numpy arrays) as the board's frame: the
// 128 x 128 pixels in RGB565, row after row from the top, which the canvas then sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "LCD_Canvas.h"

namespace pyframe {

inline constexpr unsigned kSide = 128;
using Frame = std::array<Rgb565, std::size_t{kSide} * kSide>;

// 8-bit pixels: rows rowStride bytes apart, pixels pixelStride bytes apart, the red, green and
// blue samples at these offsets in a pixel (one offset for all three: grey).
struct Pixels8 {
    const uint8_t* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t pixelStride = 0;
    std::array<std::ptrdiff_t, 3> offsets{0, 1, 2};
};

// RGB565 pixels, strides in bytes; swapped: in the byte order the host does not use.
struct Pixels565 {
    const uint8_t* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t pixelStride = 0;
    bool swapped = false;
};

// A kSide x kSide picture into the frame.
void convert(const Pixels8& pixels, Frame& frame);
void convert(const Pixels565& pixels, Frame& frame);
// Any size, scaled to fit with its aspect kept and centred (the media layer's fitting), on the
// background colour.
void fit(const Pixels8& pixels, Frame& frame, Rgb565 background);
void fit(const Pixels565& pixels, Frame& frame, Rgb565 background);

// The frame into the canvas, which counts only the pixels that change; and back.
void copyToCanvas(const Frame& frame, Canvas& canvas);
void copyFromCanvas(const Canvas& canvas, Frame& frame);

}  // namespace pyframe
