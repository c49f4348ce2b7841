// SPDX-License-Identifier: MIT
#include "canvas_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "utf8.h"

namespace media {

// Loads a font face through FreeType and lays out UTF-8 text with it, either blending the glyphs
// into a canvas or just measuring them. The constructor leaves face_ set, or empties it and fills
// error_; ok() and layout() go by that pointer. draw() and width() share layout(), where a null
// canvas means measuring, so both advance the pen by the same rules. The font is released before
// the library it belongs to.
struct CanvasFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

CanvasFont::CanvasFont(const std::string& path) : face_(std::make_unique<Face>()) {
    if (FT_Init_FreeType(&face_->library) != 0) {
        error_ = "FreeType cannot start";
        face_.reset();
        return;
    }
    if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0) {
        error_ = path + ": not a font FreeType can read (or not there)";
        face_.reset();
    }
}

// Defined where Face is complete, since unique_ptr cannot delete a type that is only declared.
CanvasFont::~CanvasFont() = default;

bool CanvasFont::ok() const {
    return face_ != nullptr;
}

const std::string& CanvasFont::error() const {
    return error_;
}

int CanvasFont::draw(Canvas& canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
                     Rgb565 colour) {
    return layout(&canvas, x, y, utf8, pixelSize, colour);
}

int CanvasFont::width(std::string_view utf8, unsigned pixelSize) {
    return layout(nullptr, 0, 0, utf8, pixelSize, 0);
}

int CanvasFont::layout(Canvas* canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
                       Rgb565 colour) {
    // A width of 0 means the same as the height. A face without the size asked for fails here, and
    // nothing is drawn.
    if (face_ == nullptr || pixelSize == 0 || FT_Set_Pixel_Sizes(face_->face, 0, pixelSize) != 0) {
        return 0;
    }
    FT_Face face = face_->face;
    // The baseline sits the face's ascender below the top of the line box.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    int penX = x;
    int lineTop = y;
    int widest = 0;
    FT_UInt previous = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        // Moves at past the character, which is why the loop has no step of its own and can
        // continue freely.
        const char32_t code = nextCodePoint(utf8, at);
        if (code == U'\n') {
            widest = std::max(widest, penX - x);
            penX = x;
            // Lines lie pixelSize apart, not the face's own line height. Clearing previous stops
            // kerning across the break.
            lineTop += static_cast<int>(pixelSize);
            previous = 0;
            continue;
        }
        // Index 0 is the face's missing glyph.
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0) {
                penX += static_cast<int>(kerning.x >> 6);
            }
        }
        previous = index;
        // Measuring skips the rendering but still gets the advance. A glyph that does not load
        // takes no room.
        if (FT_Load_Glyph(face, index, canvas != nullptr ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        // Glyphs of another pixel mode are not drawn, yet still move the pen below.
        if (canvas != nullptr && glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& bitmap = glyph->bitmap;
            const int left = penX + glyph->bitmap_left;
            // bitmap_top counts upwards from the baseline: with lineTop 0, ascender 15 and
            // bitmap_top 12, the glyph starts at row 3.
            const int top = lineTop + ascender - glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int py = top + static_cast<int>(row);
                if (py < 0 || py >= Canvas::kHeight) {
                    continue;
                }
                // The pitch may exceed the width and may be negative, so the product is taken
                // signed.
                const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const int px = left + static_cast<int>(column);
                    if (px >= 0 && px < Canvas::kWidth) {
                        // The grey value is the glyph's coverage of the pixel and serves as the
                        // blend strength, which smooths the edges.
                        canvas->blend(static_cast<Coord>(px), static_cast<Coord>(py), colour,
                                      line[column]);
                    }
                }
            }
        }
        penX += static_cast<int>(glyph->advance.x >> 6);
    }
    // The last line has no line break to record its width, so it is compared here.
    return std::max(widest, penX - x);
}

}  // namespace media
