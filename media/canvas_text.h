// SPDX-License-Identifier: MIT
// Text beyond ASCII: UTF-8 strings drawn anti-aliased into a canvas from a TrueType or OpenType
// face through FreeType, at any pixel size, blended over what the canvas holds. FreeType takes
// its memory from the heap, so this library stands beside the drawing library, not in it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "LCD_Canvas.h"

namespace media {

// DejaVu Sans (Debian package fonts-dejavu-core).
inline constexpr const char* kDefaultFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class CanvasFont {
  public:
    // Opens the face; ok() tells whether it could, error() why not.
    explicit CanvasFont(const std::string& path = kDefaultFace);
    ~CanvasFont();
    CanvasFont(const CanvasFont&) = delete;
    CanvasFont& operator=(const CanvasFont&) = delete;

    bool ok() const;
    const std::string& error() const;

    // Draws the text with the top of its line box at y and its pen starting at x, pixelSize
    // pixels from line to line; "\n" starts a new line at x. A code point the face lacks is drawn
    // as the face's missing-glyph box, invalid UTF-8 as U+FFFD. Whatever falls outside the
    // canvas is clipped. Returns the widest line's width in pixels.
    int draw(Canvas& canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
             Rgb565 colour);
    // The width draw would return, without drawing.
    int width(std::string_view utf8, unsigned pixelSize);

  private:
    struct Face;
    int layout(Canvas* canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
               Rgb565 colour);
    std::unique_ptr<Face> face_;
    std::string error_;
};

}  // namespace media
