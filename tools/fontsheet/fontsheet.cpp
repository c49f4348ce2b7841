// SPDX-License-Identifier: MIT
// Renders the glyph tables of the five fonts to PNG sheets for looking at the designs: all 95
// glyphs enlarged on a grid, with the metric rows tinted (top of "M", top of "x", baseline,
// lowest descender), and below them sample text at panel size on a 128-pixel-wide strip, spaced
// and wrapped as the panel's text operations do, enlarged three times.
//
// Usage: fontsheet OUT_DIR    writes OUT_DIR/font8.png ... OUT_DIR/font24.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fonts.h"

namespace {

// Builds each sheet in memory as a grid of RGB pixels and then saves it as a PNG. For each font in
// turn, writeSheet works out the layout, paints the enlarged glyph cells, has drawSample add the
// text strip below, and writes the image. Both drawings read glyph bits through pixelSet and paint
// with clipped rectangles over a background of kGap, so whatever is left unpainted becomes the
// grid lines and margins. The row tints are measured from the glyph bitmaps themselves. A sheet
// that cannot be written makes the exit status 1, but the remaining fonts are still tried.
struct Rgb {
    // Order and size matter: writePng hands rows of this struct to libpng as packed 8-bit RGB.
    uint8_t r, g, b;
};

constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kGap{170, 170, 170};
constexpr Rgb kCapRows{255, 220, 220};
constexpr Rgb kXRows{220, 235, 255};
constexpr Rgb kDescentRows{225, 250, 225};

constexpr int kGlyphsPerLine = 16;
constexpr int kPanelSide = 128;
constexpr int kPanelScale = 3;
// The program's own texts first, then every kind of glyph.
constexpr const char* kSample =
    "QuillMark Electronic 1.44inch TFTLCD 1234567890 K1 K2 K3 U D L R P "
    "The quick brown fox jumps over the lazy dog. Hamburgefonts; "
    "(x+y)*[z/2]={a|b} <c>=@d? #$%&! ~^_`'\" \\";

// Pixels are stored row by row from the top, with no padding between rows.
class Image {
  public:
    Image(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), kGap) {}

    // Clips to the image, so a rectangle may overhang any edge: x = -2 with w = 5 paints columns 0
    // to 2.
    void fill(int x, int y, int w, int h, Rgb colour) {
        for (int row = std::max(0, y); row < std::min(height_, y + h); ++row) {
            for (int col = std::max(0, x); col < std::min(width_, x + w); ++col) {
                pixels_[static_cast<size_t>(row * width_ + col)] = colour;
            }
        }
    }

    bool writePng(const std::string& path) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here, which makes setjmp return nonzero. The
        // three pointers are set before this point and not changed until the cleanup, so they are
        // still valid after the jump.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < height_; ++row) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(
                                   &pixels_[static_cast<size_t>(row * width_)]));
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Closing flushes buffered data, so a full disk may show up only here and must count as a
        // failure.
        return std::fclose(file) == 0;
    }

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// Glyphs follow one another from the space character, each row padded to whole bytes with the
// leftmost pixel in the top bit. At width 11 a row takes 2 bytes, and column 9 is mask 0x40 of the
// second. A character below 0x20 would index before the table.
bool pixelSet(const FontDesc& font, char ch, int row, int col) {
    const int rowBytes = (font.width + 7) / 8;
    const size_t glyph = static_cast<size_t>((ch - 0x20) * font.height * rowBytes);
    const uint8_t byte = font.table[glyph + static_cast<size_t>(row * rowBytes + col / 8)];
    return (byte & (0x80 >> (col % 8))) != 0;
}

// First and last rows with a set pixel in any of the glyphs.
std::pair<int, int> inkRows(const FontDesc& font, const std::string& glyphs) {
    // Starting from an empty range means glyphs without ink return {height, -1}.
    int first = font.height;
    int last = -1;
    for (const char ch : glyphs) {
        for (int row = 0; row < font.height; ++row) {
            for (int col = 0; col < font.width; ++col) {
                if (pixelSet(font, ch, row, col)) {
                    first = std::min(first, row);
                    last = std::max(last, row);
                }
            }
        }
    }
    return {first, last};
}

// The tint of each row of the cell behind clear pixels.
std::vector<Rgb> rowTints(const FontDesc& font) {
    const auto [capTop, baseline] = inkRows(font, "M");
    const int xTop = inkRows(font, "x").first;
    const int descent = inkRows(font, "gjpqy").second;
    std::vector<Rgb> tints(font.height, kPaper);
    for (int row = 0; row < font.height; ++row) {
        // With capTop 2, xTop 5, baseline 10 and descent 13, rows 2-4, 5-10 and 11-13 get the
        // three tints, and the others stay paper.
        if (row >= capTop && row < xTop) {
            tints[static_cast<size_t>(row)] = kCapRows;
        } else if (row >= xTop && row <= baseline) {
            tints[static_cast<size_t>(row)] = kXRows;
        } else if (row > baseline && row <= descent) {
            tints[static_cast<size_t>(row)] = kDescentRows;
        }
    }
    return tints;
}

// Positions are kept in panel pixels and multiplied by kPanelScale only when painting; top is
// already in image pixels.
void drawSample(Image& image, const FontDesc& font, int top) {
    // Only whole lines count: a height of 24 gives 5 lines, using 120 of the 128 rows.
    const int lines = kPanelSide / font.height;
    image.fill(0, top, kPanelSide * kPanelScale, lines * font.height * kPanelScale, kPaper);
    int x = 0;
    int y = 0;
    for (const char* p = kSample; *p != '\0'; ++p) {
        // The blank column after a glyph need not fit. At width 11, glyphs start every 12 pixels;
        // the tenth ends at 119, and the next would reach 131, so it wraps, even inside a word.
        if (x + font.width > kPanelSide) {
            x = 0;
            y += font.height;
        }
        // Text beyond the last whole line is dropped, which keeps it inside the height writeSheet
        // reserved.
        if (y + font.height > lines * font.height) {
            break;
        }
        for (int row = 0; row < font.height; ++row) {
            for (int col = 0; col < font.width; ++col) {
                if (pixelSet(font, *p, row, col)) {
                    image.fill((x + col) * kPanelScale, top + (y + row) * kPanelScale, kPanelScale,
                               kPanelScale, kInk);
                }
            }
        }
        x += font.width + 1;
    }
}

bool writeSheet(const FontDesc& font, const std::string& path) {
    // Small fonts are enlarged more: height 8 gives 12, height 16 gives 6, and from 24 upwards it
    // stays 4.
    const int scale = std::max(4, 96 / font.height);
    // The extra font pixel in each pitch is never painted and shows as the line between cells.
    const int pitchX = (font.width + 1) * scale;
    const int pitchY = (font.height + 1) * scale;
    // Rounds up: 110 / 16 gives 6 lines, the last holding 15 glyphs.
    const int lines = (95 + kGlyphsPerLine - 1) / kGlyphsPerLine;
    const int sampleTop = scale + lines * pitchY + scale;
    // Dividing first is deliberate, as it drops the partial line: height 20 gives 6 * 20 * 3 =
    // 360. It must match the strip height in drawSample.
    const int sampleHeight = kPanelSide / font.height * font.height * kPanelScale;
    // Wide enough for the grid or the strip, whichever is larger.
    Image image(std::max(scale + kGlyphsPerLine * pitchX, kPanelSide * kPanelScale),
                sampleTop + sampleHeight + scale);
    const std::vector<Rgb> tints = rowTints(font);
    for (int code = 0x20; code <= 0x7E; ++code) {
        const int index = code - 0x20;
        const int left = scale + (index % kGlyphsPerLine) * pitchX;
        const int top = scale + (index / kGlyphsPerLine) * pitchY;
        for (int row = 0; row < font.height; ++row) {
            for (int col = 0; col < font.width; ++col) {
                const bool set = pixelSet(font, static_cast<char>(code), row, col);
                image.fill(left + col * scale, top + row * scale, scale, scale,
                           set ? kInk : tints[static_cast<size_t>(row)]);
            }
        }
    }
    drawSample(image, font, sampleTop);
    return image.writePng(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::array<std::pair<const FontDesc*, const char*>, 5> fonts{{
        {&Font8, "font8"},
        {&Font12, "font12"},
        {&Font16, "font16"},
        {&Font20, "font20"},
        {&Font24, "font24"},
    }};
    int status = 0;
    for (const auto& [font, name] : fonts) {
        // The directory must already exist, since opening the file does not create it.
        const std::string path = std::string(argv[1]) + "/" + name + ".png";
        if (!writeSheet(*font, path)) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
