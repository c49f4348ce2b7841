// SPDX-License-Identifier: MIT
#include "canvas_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "face_fallback.h"
#include "face_file.h"
#include "text_lines.h"
#include "utf8.h"

namespace media {

namespace {

// Where a code point's glyph comes from: the chosen face (slot 0) or a fallback face.
struct GlyphSource {
    std::size_t slot = 0;
    FT_UInt index = 0;  // 0: the face's missing glyph
};

// A glyph's advance and the box of its ink, relative to the pen on the baseline (x to the right,
// y downwards), in whole pixels.
struct GlyphDone {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphCopy = std::unique_ptr<FT_GlyphRec_, GlyphDone>;

struct GlyphShape {
    bool loaded = false;
    GlyphCopy glyph;  // as loaded (hinted) at the size, to be rendered where it lands
    int64_t advance = 0;
    bool ink = false;
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

int64_t floorPixels(FT_Pos value) {
    return value >= 0 ? value / 64 : -((-value + 63) / 64);
}

int64_t ceilPixels(FT_Pos value) {
    return -floorPixels(-value);
}

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Sets the face to the pixel size, or a bitmap face to its own size nearest it; the size set, or
// 0 when the face has none.
unsigned setPixelSize(FT_Face face, unsigned pixelSize) {
    if (FT_IS_SCALABLE(face)) {
        return FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0 ? pixelSize : 0;
    }
    int best = -1;
    int64_t bestSize = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const int64_t size = (face->available_sizes[i].y_ppem + 32) >> 6;
        const auto distance = [&](int64_t s) {
            return s > pixelSize ? s - pixelSize : pixelSize - s;
        };
        if (size > 0 && (best < 0 || distance(size) < distance(bestSize) ||
                         (distance(size) == distance(bestSize) && size < bestSize))) {
            best = i;
            bestSize = size;
        }
    }
    return best >= 0 && FT_Select_Size(face, best) == 0 ? static_cast<unsigned>(bestSize) : 0;
}

// The shape of the glyph in the face's slot, loaded at the pixel size in force.
GlyphShape shapeOf(FT_GlyphSlot glyph) {
    GlyphShape shape;
    shape.loaded = true;
    shape.advance = glyph->advance.x >> 6;
    FT_Glyph copy = nullptr;
    if (FT_Get_Glyph(glyph, &copy) == 0) {
        shape.glyph.reset(copy);
    }
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE && glyph->outline.n_points > 0) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&glyph->outline, &box);
        // An outline thinner than a pixel (a hairline, hinted flat) still renders one.
        shape.ink = true;
        shape.left = floorPixels(box.xMin);
        shape.right = std::max(ceilPixels(box.xMax), shape.left + 1);
        shape.top = -ceilPixels(box.yMax);
        shape.bottom = std::max(-floorPixels(box.yMin), shape.top + 1);
    } else if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        shape.ink = glyph->bitmap.width > 0 && glyph->bitmap.rows > 0;
        shape.left = glyph->bitmap_left;
        shape.right = shape.left + glyph->bitmap.width;
        shape.top = -static_cast<int64_t>(glyph->bitmap_top);
        shape.bottom = shape.top + glyph->bitmap.rows;
    }
    return shape;
}

// Blends the rendered glyph bitmap into the canvas (when there is one) with its top-left pixel at
// (left, top), clipped to the canvas; 8-bit coverage is the alpha, other pixel modes are
// converted first. Whether any of its ink falls outside the canvas.
bool blendBitmap(FT_Library library, Canvas* canvas, const FT_Bitmap& rendered, int64_t left,
                 int64_t top, Rgb565 colour) {
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &rendered;
    if (rendered.pixel_mode != FT_PIXEL_MODE_GRAY) {
        if (FT_Bitmap_Convert(library, &rendered, &converted, 1) != 0) {
            FT_Bitmap_Done(library, &converted);
            return true;
        }
        bitmap = &converted;
    }
    const unsigned levels = std::max(2U, static_cast<unsigned>(bitmap->num_grays));
    bool outside = false;
    for (int64_t row = 0; row < bitmap->rows; ++row) {
        const unsigned char* line = bitmap->buffer + row * bitmap->pitch;
        const int64_t y = top + row;
        for (int64_t column = 0; column < bitmap->width; ++column) {
            const unsigned value = line[column];
            if (value == 0) {
                continue;
            }
            const int64_t x = left + column;
            if (x < 0 || x >= Canvas::kWidth || y < 0 || y >= Canvas::kHeight) {
                outside = true;
            } else if (canvas != nullptr) {
                const auto alpha = static_cast<uint8_t>(
                    levels == 256 ? value : std::min(255U, value * 255 / (levels - 1)));
                canvas->blend(static_cast<int>(x), static_cast<int>(y), colour, alpha);
            }
        }
    }
    FT_Bitmap_Done(library, &converted);
    return outside;
}

}  // namespace

struct CanvasFont::Face {
    struct Slot {
        std::unique_ptr<FaceFile> file;
        unsigned size = 0;   // the pixel size set
        unsigned asked = 0;  // the one asked for (a bitmap face's size may differ)
    };
    FT_Library library = nullptr;
    std::string path;
    // The chosen face first, then the fallback faces opened so far.
    std::list<Slot> slots;
    std::vector<Slot*> bySlot;
    bool fallback = true;
    FaceFallback finder;
    std::unordered_map<char32_t, GlyphSource> sources;
    // The glyphs loaded at shapesSize, by slot and index; cleared when the size changes or
    // when there are more than kMaxShapes (a few MB of outlines at most).
    static constexpr std::size_t kMaxShapes = 2048;
    std::unordered_map<uint64_t, GlyphShape> shapes;
    unsigned shapesSize = 0;
    ~Face() {
        shapes.clear();
        bySlot.clear();
        slots.clear();
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    FT_Face face(std::size_t slot) const { return bySlot[slot]->file->face(); }

    GlyphSource sourceOf(char32_t code) {
        if (const auto known = sources.find(code); known != sources.end()) {
            return known->second;
        }
        GlyphSource source{0, FT_Get_Char_Index(face(0), code)};
        for (std::size_t slot = 1; source.index == 0 && fallback && slot < bySlot.size(); ++slot) {
            if (const FT_UInt index = FT_Get_Char_Index(face(slot), code); index != 0) {
                source = GlyphSource{slot, index};
            }
        }
        if (source.index == 0 && fallback) {
            if (const auto location = finder.faceFor(code, path)) {
                auto file = std::make_unique<FaceFile>();
                if (file->open(library, location->path, location->index).empty()) {
                    if (const FT_UInt index = FT_Get_Char_Index(file->face(), code); index != 0) {
                        slots.push_back(Slot{std::move(file), 0});
                        bySlot.push_back(&slots.back());
                        source = GlyphSource{bySlot.size() - 1, index};
                    }
                }
            }
        }
        sources.emplace(code, source);
        return source;
    }
    // The fallback face at the size of the chosen face; false when it cannot take it.
    bool sized(std::size_t slot, unsigned pixelSize) {
        Slot& s = *bySlot[slot];
        if (s.size != pixelSize) {
            s.size = FT_Set_Pixel_Sizes(s.file->face(), 0, pixelSize) == 0 ? pixelSize : 0;
        }
        return s.size == pixelSize;
    }
};

CanvasFont::CanvasFont(const std::string& path) : face_(std::make_unique<Face>()) {
    if (FT_Init_FreeType(&face_->library) != 0) {
        error_ = "FreeType cannot start";
        face_.reset();
        return;
    }
    auto file = std::make_unique<FaceFile>();
    if (std::string why = file->open(face_->library, path); !why.empty()) {
        error_ = why + " (a TrueType, OpenType, BDF or PCF face is needed)";
        face_.reset();
        return;
    }
    if (!FT_IS_SCALABLE(file->face()) && file->face()->num_fixed_sizes == 0) {
        error_ = path + ": a face with neither outlines nor bitmaps of any size";
        file.reset();  // the face before the library that holds it
        face_.reset();
        return;
    }
    face_->path = path;
    face_->slots.push_back(Face::Slot{std::move(file), 0});
    face_->bySlot.push_back(&face_->slots.back());
}

// Defined where Face is complete, since unique_ptr cannot delete a type that is only declared.
CanvasFont::~CanvasFont() = default;

bool CanvasFont::ok() const {
    return face_ != nullptr;
}

const std::string& CanvasFont::error() const {
    return error_;
}

void CanvasFont::useFallback(bool on) {
    if (face_ != nullptr && face_->fallback != on) {
        face_->fallback = on;
        face_->sources.clear();
    }
}

std::optional<TextMetrics> CanvasFont::metrics(unsigned pixelSize) {
    if (face_ == nullptr || pixelSize == 0 || pixelSize > kMaxPixelSize) {
        return std::nullopt;
    }
    FT_Face face = face_->face(0);
    Face::Slot& chosen = *face_->bySlot[0];
    if (chosen.asked != pixelSize || chosen.size == 0) {
        chosen.size = setPixelSize(face, pixelSize);  // a TrueType face runs its programs
        chosen.asked = pixelSize;
    }
    const unsigned size = chosen.size;
    if (size == 0) {
        return std::nullopt;
    }
    const FT_Size_Metrics& m = face->size->metrics;
    return TextMetrics{.pixelSize = size,
                       .ascent = static_cast<int>(m.ascender >> 6),
                       .descent = static_cast<int>(-(m.descender >> 6)),
                       .lineHeight = static_cast<int>(m.height >> 6)};
}

TextResult CanvasFont::draw(Canvas& canvas, const TextBox& box, std::string_view utf8,
                            unsigned pixelSize, Rgb565 colour) {
    return layout(&canvas, box, utf8, pixelSize, colour);
}

TextResult CanvasFont::measure(const TextBox& box, std::string_view utf8, unsigned pixelSize) {
    return layout(nullptr, box, utf8, pixelSize, 0);
}

int CanvasFont::draw(Canvas& canvas, int x, int y, std::string_view utf8, unsigned pixelSize,
                     Rgb565 colour) {
    return layout(&canvas, TextBox{.x = x, .y = y}, utf8, pixelSize, colour).width;
}

int CanvasFont::width(std::string_view utf8, unsigned pixelSize) {
    return layout(nullptr, TextBox{}, utf8, pixelSize, 0).width;
}

TextResult CanvasFont::layout(Canvas* canvas, const TextBox& box, std::string_view utf8,
                              unsigned pixelSize, Rgb565 colour) {
    TextResult result;
    if (face_ == nullptr) {
        result.error = error_;
        return result;
    }
    if (pixelSize == 0 || pixelSize > kMaxPixelSize) {
        result.error = "a pixel size of " + std::to_string(pixelSize) + " (1 to " +
                       std::to_string(kMaxPixelSize) + " are drawn)";
        return result;
    }
    if (box.width < 0 || box.lineHeight < 0 || (box.wrap && box.width == 0)) {
        result.error = box.wrap && box.width == 0 ? "wrapping needs the box's width"
                                                  : "a negative width or line height";
        return result;
    }
    const std::optional<TextMetrics> measures = metrics(pixelSize);
    if (!measures) {
        result.error = face_->path + ": cannot be set to " + std::to_string(pixelSize) + " pixels";
        return result;
    }
    const unsigned size = measures->pixelSize;
    result.pixelSize = size;
    const int64_t lineHeight = box.lineHeight > 0 ? int64_t{box.lineHeight} : int64_t{size};

    // Each glyph loaded once at this size: its advance, the box of its ink and its outline (or
    // bitmap), kept for the next call at the same size.
    std::unordered_map<uint64_t, GlyphShape>& shapes = face_->shapes;
    if (face_->shapesSize != size || shapes.size() > Face::kMaxShapes) {
        shapes.clear();
        face_->shapesSize = size;
    }
    const auto load = [&](GlyphSource source) -> bool {
        if (source.slot != 0 && !face_->sized(source.slot, size)) {
            return false;
        }
        return FT_Load_Glyph(face_->face(source.slot), source.index, FT_LOAD_DEFAULT) == 0;
    };
    const auto shape = [&](GlyphSource source) -> const GlyphShape& {
        GlyphShape& known = shapes[static_cast<uint64_t>(source.slot) << 32 | source.index];
        if (!known.loaded) {
            known = load(source) ? shapeOf(face_->face(source.slot)->glyph) : GlyphShape{};
            known.loaded = true;
        }
        return known;
    };

    // The glyphs of each paragraph, with the kerning between neighbours from the same face.
    struct Paragraph {
        std::vector<GlyphSource> sources;
        std::vector<PlacedGlyph> glyphs;
    };
    std::vector<Paragraph> paragraphs(1);
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t code = nextCodePoint(utf8, at);
        if (code == U'\n') {
            paragraphs.emplace_back();
            continue;
        }
        Paragraph& paragraph = paragraphs.back();
        const GlyphSource source = face_->sourceOf(code);
        PlacedGlyph placed{.space = code == U' ', .advance = shape(source).advance};
        if (!paragraph.sources.empty()) {
            const GlyphSource previous = paragraph.sources.back();
            FT_Face face = face_->face(source.slot);
            FT_Vector kerning{};
            if (previous.slot == source.slot && previous.index != 0 && source.index != 0 &&
                FT_HAS_KERNING(face) &&
                FT_Get_Kerning(face, previous.index, source.index, FT_KERNING_DEFAULT, &kerning) ==
                    0) {
                placed.kerning = kerning.x >> 6;
            }
        }
        paragraph.sources.push_back(source);
        paragraph.glyphs.push_back(placed);
    }

    struct Line {
        const Paragraph* paragraph;
        LineSpan span;
    };
    std::vector<Line> lines;
    int64_t widest = 0;
    for (const Paragraph& paragraph : paragraphs) {
        for (const LineSpan& span : breakLines(paragraph.glyphs, box.wrap ? box.width : 0)) {
            lines.push_back(Line{&paragraph, span});
            widest = std::max(widest, span.width);
        }
    }
    const int64_t boxWidth = box.width > 0 ? box.width : widest;

    FT_Library library = face_->library;
    for (std::size_t number = 0; number < lines.size(); ++number) {
        const Line& line = lines[number];
        const int64_t baseline =
            box.y + static_cast<int64_t>(number) * lineHeight + measures->ascent;
        const int64_t room = boxWidth - line.span.width;
        int64_t pen = box.x + (box.align == Align::Left     ? 0
                               : box.align == Align::Centre ? room / 2
                                                            : room);
        for (std::size_t i = line.span.begin; i < line.span.end; ++i) {
            const PlacedGlyph& placed = line.paragraph->glyphs[i];
            const GlyphSource source = line.paragraph->sources[i];
            pen += i > line.span.begin ? placed.kerning : 0;
            const int64_t origin = pen;
            pen += placed.advance;
            const GlyphShape& ink = shape(source);
            const int64_t left = origin + ink.left;
            const int64_t right = origin + ink.right;
            const int64_t top = baseline + ink.top;
            const int64_t bottom = baseline + ink.bottom;
            if (!ink.ink) {
                continue;
            }
            // A glyph is rendered only where some of it lands on the canvas, or to see whether
            // any of its ink falls outside when its box straddles an edge (the box rounded out
            // to whole pixels, a pixel of margin for the renderer).
            const bool inside =
                left >= 0 && top >= 0 && right <= Canvas::kWidth && bottom <= Canvas::kHeight;
            const bool lands = right + 1 > 0 && left - 1 < Canvas::kWidth && bottom + 1 > 0 &&
                               top - 1 < Canvas::kHeight;
            if (!lands) {
                result.cut = true;
                continue;
            }
            if ((inside && canvas == nullptr) || ink.glyph == nullptr) {
                continue;
            }
            FT_Glyph rendered = nullptr;
            if (FT_Glyph_Copy(ink.glyph.get(), &rendered) != 0) {
                continue;
            }
            if (FT_Glyph_To_Bitmap(&rendered, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                const auto* bitmap = reinterpret_cast<const FT_BitmapGlyphRec*>(rendered);
                const bool spills =
                    blendBitmap(library, canvas, bitmap->bitmap, origin + bitmap->left,
                                baseline - bitmap->top, colour);
                result.cut = result.cut || spills;
            }
            FT_Done_Glyph(rendered);
        }
    }
    result.width = clampToInt(widest);
    result.lines = clampToInt(static_cast<int64_t>(lines.size()));
    result.height = clampToInt(static_cast<int64_t>(lines.size()) * lineHeight);
    return result;
}

}  // namespace media
