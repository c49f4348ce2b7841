// SPDX-License-Identifier: MIT
#include "glass.h"

#include <utility>

namespace boardsim {
namespace {

// Turns the panel's memory into the picture on the glass. renderGlass first settles the cases
// where no memory shows, then finds the cell behind each pixel, and widenCell brings it to 8 bits
// a channel according to that cell's own format. Widening repeats a channel's top bits in the
// empty low ones, so zero stays 0 and full scale becomes 255.
uint8_t widen6(unsigned c6) {
    return static_cast<uint8_t>(c6 << 2 | c6 >> 4);
}
uint8_t widen5(unsigned c5) {
    return static_cast<uint8_t>(c5 << 3 | c5 >> 2);
}
uint8_t widen4(unsigned c4) {
    return static_cast<uint8_t>(c4 << 4 | c4);
}

// A narrower channel sits in the cell's top bits (see the controller's pixel assembly).
uint8_t widenRedOrBlue(unsigned c6, uint8_t format) {
    switch (format) {
        case kPixelFormat16:
            // The lowest of the six bits is dropped: 15 gives 7, then 56 | 1 = 57.
            return widen5(c6 >> 1);
        case kPixelFormat12:
            return widen4(c6 >> 2);
        default:
            return widen6(c6);
    }
}

uint8_t widenGreen(unsigned c6, uint8_t format) {
    return format == kPixelFormat12 ? widen4(c6 >> 2) : widen6(c6);
}

}  // namespace

Rgb888 widenCell(Rgb666 cell, uint8_t pixelFormat) {
    return {widenRedOrBlue(cell.r, pixelFormat), widenGreen(cell.g, pixelFormat),
            widenRedOrBlue(cell.b, pixelFormat)};
}

GlassImage renderGlass(const PanelController& panel, bool backlightOn) {
    GlassImage image;
    // Checked first: without light even a sleeping panel's white page is black.
    if (!backlightOn) {
        image.pixels.fill(kGlassBlack);
        return image;
    }
    if (panel.asleep() || !panel.displayOn()) {
        image.pixels.fill(kGlassWhite);
        return image;
    }
    const bool swapRedBlue = (panel.madctl() & kMadctlBgr) == 0;
    for (unsigned v = 0; v < kGlassHeight; ++v) {
        for (unsigned u = 0; u < kGlassWidth; ++u) {
            // The axes cross: (0, 0) is column 129, row 1, and (127, 127) is column 2, row 128.
            const unsigned column = glassPhysicalColumn(v);
            const unsigned row = glassPhysicalRow(u);
            Rgb888 colour = widenCell(panel.memory(column, row), panel.cellFormat(column, row));
            if (swapRedBlue) {
                std::swap(colour.r, colour.b);
            }
            image.pixels[v * kGlassWidth + u] = colour;
        }
    }
    return image;
}

}  // namespace boardsim
