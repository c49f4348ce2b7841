// SPDX-License-Identifier: MIT
#include "frame_convert.h"

#include "canvas_image.h"
#include "colours.h"

namespace pyframe {

namespace {

// Brings pictures of differing memory layouts into the fixed RGB565 frame and moves that frame to
// and from a canvas. A picture of exactly the frame's size goes pixel by pixel through convert();
// fit() takes other sizes too, widening to RGBA, having the media layer draw on a scratch canvas
// and copying the result back.
const uint8_t* at(const uint8_t* data, std::ptrdiff_t rowStride, std::ptrdiff_t pixelStride,
                  unsigned x, unsigned y) {
    // With 128 RGB pixels a row (strides 384 and 3), pixel (2, 1) lies at 384 + 6 = 390. The casts
    // keep the products signed for negative strides, even where ptrdiff_t is no wider than
    // unsigned.
    return data + static_cast<std::ptrdiff_t>(y) * rowStride +
           static_cast<std::ptrdiff_t>(x) * pixelStride;
}

Rgb565 read565(const Pixels565& pixels, unsigned x, unsigned y) {
    const uint8_t* p = at(pixels.data, pixels.rowStride, pixels.pixelStride, x, y);
    uint16_t value = 0;
    // Copied as bytes, because a stride may put the value at an odd address, where reading through
    // a uint16_t pointer is undefined.
    __builtin_memcpy(&value, p, sizeof value);
    return pixels.swapped ? __builtin_bswap16(value) : value;
}

// 8-bit RGB of the whole picture, opaque, for the media layer's fitting.
media::Picture pictureOf(unsigned width, unsigned height, auto sample) {
    media::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(std::size_t{width} * height * 4);
    uint8_t* out = picture.rgba.data();
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x, out += 4) {
            sample(x, y, out);
            out[3] = 255;
        }
    }
    return picture;
}

void fitPicture(const media::Picture& picture, Frame& frame, Rgb565 background) {
    // Shared by all calls, so two must not overlap; the module calls fit() under the board's lock.
    static Canvas canvas;  // 33 kB: not on the stack of a thread that may be small
    // Wipes the previous picture, which would otherwise show beside one that does not cover the
    // whole canvas.
    canvas.fill(background);
    media::drawFitted(canvas, picture);
    copyFromCanvas(canvas, frame);
}

}  // namespace

// Reads kSide x kSide pixels whatever width and height say, so the caller must have checked the
// size (checkSize() in the module).
void convert(const Pixels8& pixels, Frame& frame) {
    const auto [red, green, blue] = pixels.offsets;
    for (unsigned y = 0; y < kSide; ++y) {
        const uint8_t* p = at(pixels.data, pixels.rowStride, pixels.pixelStride, 0, y);
        Rgb565* out = frame.data() + std::size_t{y} * kSide;
        for (unsigned x = 0; x < kSide; ++x, p += pixels.pixelStride) {
            out[x] = colours::toRgb565(p[red], p[green], p[blue]);
        }
    }
}

void convert(const Pixels565& pixels, Frame& frame) {
    for (unsigned y = 0; y < kSide; ++y) {
        for (unsigned x = 0; x < kSide; ++x) {
            frame[std::size_t{y} * kSide + x] = read565(pixels, x, y);
        }
    }
}

void fit(const Pixels8& pixels, Frame& frame, Rgb565 background) {
    const auto [red, green, blue] = pixels.offsets;
    fitPicture(pictureOf(pixels.width, pixels.height,
                         [&](unsigned x, unsigned y, uint8_t* out) {
                             const uint8_t* p =
                                 at(pixels.data, pixels.rowStride, pixels.pixelStride, x, y);
                             out[0] = p[red];
                             out[1] = p[green];
                             out[2] = p[blue];
                         }),
               frame, background);
}

void fit(const Pixels565& pixels, Frame& frame, Rgb565 background) {
    // Widened so that every colour comes back where the fitting does not mix it.
    fitPicture(pictureOf(pixels.width, pixels.height,
                         [&](unsigned x, unsigned y, uint8_t* out) {
                             const colours::Rgb888 rgb = colours::toRgb888(read565(pixels, x, y));
                             out[0] = rgb.red;
                             out[1] = rgb.green;
                             out[2] = rgb.blue;
                         }),
               frame, background);
}

void copyToCanvas(const Frame& frame, Canvas& canvas) {
    for (int y = 0; y < static_cast<int>(kSide); ++y) {
        for (int x = 0; x < static_cast<int>(kSide); ++x) {
            canvas.set(x, y, frame[static_cast<std::size_t>(y) * kSide + x]);
        }
    }
}

void copyFromCanvas(const Canvas& canvas, Frame& frame) {
    for (int y = 0; y < static_cast<int>(kSide); ++y) {
        for (int x = 0; x < static_cast<int>(kSide); ++x) {
            frame[static_cast<std::size_t>(y) * kSide + x] = canvas.at(x, y);
        }
    }
}

}  // namespace pyframe
