/*
 * Turns the panel controller's memory into the picture a viewer would see, and carries such
 * pictures to and from PNG files. Rendering first settles the cases where memory does not show,
 * then takes each glass pixel from its physical cell, widens the cell to 8 bits a channel by the
 * format recorded for it, and puts red and blue in order. The PNG functions rely on the pixels
 * being packed RGB triples, row after row from the top, and keep no state between calls.
 */
#include "glass.h"

#include <png.h>

#include <cstring>
#include <utility>
#include <vector>

namespace boardsim {
namespace {

// The top bits are repeated in the freed low bits so that full scale stays full: 63 gives 252 | 3
// = 255, where a bare shift would stop at 252.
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
    // The unused low bits are dropped before widening: in the 16-bit format a cell of 62 becomes
    // 31 and then 255, while widen6 would make it 251.
    switch (format) {
        case kPixelFormat16:
            return widen5(c6 >> 1);
        case kPixelFormat12:
            return widen4(c6 >> 2);
        default:
            return widen6(c6);
    }
}

// Green keeps all six bits in the 16-bit format, so only the 12-bit one narrows it.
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
    // The backlight comes first: without it the glass is black even when the panel is asleep.
    if (!backlightOn) {
        image.pixels.fill(kGlassBlack);
        return image;
    }
    if (panel.asleep() || !panel.displayOn()) {
        image.pixels.fill(kGlassWhite);
        return image;
    }
    const bool swapRedBlue = (panel.madctl() & kMadctlBgr) == 0;
    for (unsigned v = 0; v < kGlassSize; ++v) {
        for (unsigned u = 0; u < kGlassSize; ++u) {
            // The axes change places here: the column follows v and the row follows u.
            const unsigned column = glassPhysicalColumn(v);
            const unsigned row = glassPhysicalRow(u);
            Rgb888 colour = widenCell(panel.memory(column, row), panel.cellFormat(column, row));
            if (swapRedBlue) {
                std::swap(colour.r, colour.b);
            }
            image.pixels[v * kGlassSize + u] = colour;
        }
    }
    return image;
}

bool writePng(const std::string& path, const GlassImage& image, std::string& error) {
    static_assert(sizeof(Rgb888) == 3, "glass pixels are packed RGB triples");
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = kGlassSize;
    png.height = kGlassSize;
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, GlassImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = "cannot read " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    if (png.width != kGlassSize || png.height != kGlassSize) {
        error = path + " is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                ", not " + std::to_string(kGlassSize) + " x " + std::to_string(kGlassSize);
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr) == 0) {
        error = "cannot read " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    // The size check above makes both sides 128 * 128 * 3 = 49152 bytes.
    std::memcpy(image.pixels.data(), buffer.data(), buffer.size());
    return true;
}

}  // namespace boardsim
