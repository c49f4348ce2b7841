// SPDX-License-Identifier: MIT
// Text beyond ASCII: UTF-8 strings drawn anti-aliased into a canvas from a TrueType or OpenType
// face through FreeType, at any pixel size, blended over what the canvas holds; bitmap faces (BDF,
// PCF) at their own sizes. Lines wrap at a width and align left, centred or right; a code point
// the face lacks comes from a fallback face that fontconfig finds among the installed fonts.
// FreeType and fontconfig take their memory from the heap, so this library stands beside the
// drawing library, not in it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LCD_Canvas.h"

namespace media {

// DejaVu Sans (Debian package fonts-dejavu-core).
inline constexpr const char* kDefaultFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The largest pixel size drawn: a glyph's bitmap grows with its square, and a canvas is 128
// pixels wide.
inline constexpr unsigned kMaxPixelSize = 2048;

enum class Align { Left, Centre, Right };

// Where and how lines are laid out. Coordinates are the canvas's, signed: whatever falls outside
// the canvas is clipped.
struct TextBox {
    int x = 0;  // the box's left edge
    int y = 0;  // the top of the first line's box
    // The box's width, to wrap and align in; 0: as wide as the widest line.
    int width = 0;
    // Lines longer than the width break on spaces; a word that does not fit on a line of its own
    // breaks between its characters. Needs a width.
    bool wrap = false;
    Align align = Align::Left;
    // Pixels from a line's top to the next one's; 0: the pixel size.
    int lineHeight = 0;
};

// A face's measures at a pixel size, in pixels.
struct TextMetrics {
    unsigned pixelSize = 0;  // the size drawn: a bitmap face's own size nearest the one asked for
    int ascent = 0;          // from the top of the line box down to the baseline
    int descent = 0;         // from the baseline down to the lowest the face reaches (positive)
    int lineHeight = 0;      // the face's own distance from line to line
};

// What laying out a text gave.
struct TextResult {
    std::string error;       // empty when laid out; otherwise why nothing was drawn
    unsigned pixelSize = 0;  // as TextMetrics::pixelSize
    int width = 0;           // the widest line, in pixels
    int height = 0;          // the lines times the line height
    int lines = 0;
    bool cut = false;  // part of a glyph falls outside the canvas (clipped)
};

class CanvasFont {
  public:
    // Opens the face (a regular file; anything else is refused without being read); ok() tells
    // whether it could, error() why not.
    explicit CanvasFont(const std::string& path = kDefaultFace);
    ~CanvasFont();
    CanvasFont(const CanvasFont&) = delete;
    CanvasFont& operator=(const CanvasFont&) = delete;

    bool ok() const;
    const std::string& error() const;

    // Whether a code point the face lacks is looked for in the installed fonts (through
    // fontconfig; on by default). Without it, or when no installed face has it, it is drawn as
    // the face's missing-glyph box. Invalid UTF-8 is drawn as U+FFFD.
    void useFallback(bool on);

    // The face's measures at pixelSize (1 to kMaxPixelSize); nullopt when it cannot be set.
    std::optional<TextMetrics> metrics(unsigned pixelSize);

    // Draws the text into the box, each line's baseline the face's ascent below the top of its
    // line box; "\n" starts a new line.
    TextResult draw(Canvas& canvas, const TextBox& box, std::string_view utf8, unsigned pixelSize,
                    Rgb565 colour);
    // What draw would give, without drawing.
    TextResult measure(const TextBox& box, std::string_view utf8, unsigned pixelSize);

    // The text from (x, y), left-aligned, not wrapped, pixelSize pixels from line to line.
    // Returns the widest line's width in pixels (0 when nothing could be drawn).
    int draw(Canvas& canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
             Rgb565 colour);
    // The width draw would return, without drawing.
    int width(std::string_view utf8, unsigned pixelSize);

  private:
    struct Face;
    TextResult layout(Canvas* canvas, const TextBox& box, std::string_view utf8, unsigned pixelSize,
                      Rgb565 colour);
    std::unique_ptr<Face> face_;
    std::string error_;
};

}  // namespace media
