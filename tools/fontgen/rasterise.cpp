// SPDX-License-Identifier: MIT
// Rasterises DejaVu Sans Mono with FreeType into the text designs of the five bitmap fonts,
// one file per font (gui/fonts/designs/fontN.txt). Run once to get a starting point; the designs
// are then tuned by hand, so this tool keeps any design that exists already.
//
// Two ways into the cell, chosen per font:
// - Hinted: FreeType renders the glyph in one bit per pixel at a size whose hinted capitals,
//   x-height and descenders come out at the font's row counts, with the face's own hinting
//   (TrueType interpreter of version 35, which grid-fits both axes, for even stems); the glyph
//   is placed on the font's baseline row.
// - Resampled: the outline is rendered large and anti-aliased, then resampled into the cell: the
//   advance width fills the cell width, and the vertical axis is mapped piecewise linearly so
//   that the top of the capitals, the x-height, the baseline and the descender land on the rows
//   the font's metrics give. A cell pixel is set when enough of it is covered. This serves the
//   sizes no hinted size fits.
// Glyphs cut off by the cell are named on standard error, to be fixed by hand.
//
// Usage: font_rasterise FONT_DIR OUT_DIR
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct FontPlan {
    const char* name;        // design file stem, e.g. "font16"
    const char* descriptor;  // e.g. "Font16"
    int width;
    int height;
    int capTop;    // first row of "M"
    int baseline;  // last row of "M"
    int xTop;      // first row of "x"
    int descent;   // lowest row of the descenders
    const char* face;
    const char* faceName;
    bool hinted;
    double xPpem;  // hinted: horizontal and vertical em size in pixels
    double yPpem;
    double threshold;  // resampled: coverage from which a pixel is set
};

constexpr const char* kRegular = "DejaVuSansMono.ttf";
constexpr const char* kBold = "DejaVuSansMono-Bold.ttf";
constexpr std::array<FontPlan, 5> kPlans{{
    {"font8", "Font8", 5, 8, 0, 5, 2, 7, kBold, "DejaVu Sans Mono Bold", false, 0, 0, 0.40},
    {"font12", "Font12", 7, 12, 1, 8, 3, 10, kRegular, "DejaVu Sans Mono", true, 11.6, 10.5, 0},
    {"font16", "Font16", 11, 16, 2, 10, 4, 13, kRegular, "DejaVu Sans Mono", true, 18.3, 11.5, 0},
    {"font20", "Font20", 14, 20, 2, 13, 5, 17, kBold, "DejaVu Sans Mono Bold", true, 23.3, 16.5, 0},
    {"font24", "Font24", 17, 24, 3, 16, 6, 21, kRegular, "DejaVu Sans Mono", true, 28.2, 18.5, 0},
}};

constexpr int kRenderPixels = 1024;  // em size of the large anti-aliased rendering
constexpr int kSubSamples = 8;       // per cell pixel and axis

// Vertical reference lines of the face in font units (y up), measured from its own glyphs.
struct FaceLines {
    double cap;
    double xHeight;
    double descent;
};

FT_BBox outlineBox(FT_Face face, char ch) {
    FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_NO_SCALE);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return box;
}

FaceLines measure(FT_Face face) {
    FaceLines lines{};
    lines.cap = static_cast<double>(outlineBox(face, 'M').yMax);
    lines.xHeight = static_cast<double>(outlineBox(face, 'x').yMax);
    lines.descent = static_cast<double>(outlineBox(face, 'p').yMin);
    return lines;
}

// Maps a cell row coordinate (y down, row r spans [r, r + 1)) back to font units.
double rowToUnits(double y, const FontPlan& plan, const FaceLines& lines) {
    const double cap = plan.capTop;
    const double x = plan.xTop;
    const double base = plan.baseline + 1;
    const double desc = plan.descent + 1;
    if (y < x) {  // above the x-height, and beyond the capitals with the same scale
        return lines.xHeight + (x - y) * (lines.cap - lines.xHeight) / (x - cap);
    }
    if (y < base) {
        return (base - y) * lines.xHeight / (base - x);
    }
    return -(y - base) * (-lines.descent) / (desc - base);
}

struct Raster {
    std::vector<unsigned char> gray;
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    double scale = 0;  // pixels per font unit

    double coverage(double xUnits, double yUnits) const {
        const int px = static_cast<int>(xUnits * scale) - left;
        const int py = top - static_cast<int>(yUnits * scale) - 1;
        if (px < 0 || py < 0 || px >= width || py >= rows) {
            return 0.0;
        }
        return gray[static_cast<size_t>(py * width + px)] / 255.0;
    }
};

Raster render(FT_Face face, char ch) {
    Raster raster;
    FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    raster.width = static_cast<int>(bitmap.width);
    raster.rows = static_cast<int>(bitmap.rows);
    raster.left = face->glyph->bitmap_left;
    raster.top = face->glyph->bitmap_top;
    raster.scale = static_cast<double>(kRenderPixels) / face->units_per_EM;
    raster.gray.resize(static_cast<size_t>(raster.width * raster.rows));
    for (int r = 0; r < raster.rows; ++r) {
        for (int c = 0; c < raster.width; ++c) {
            raster.gray[static_cast<size_t>(r * raster.width + c)] =
                bitmap.buffer[r * bitmap.pitch + c];
        }
    }
    return raster;
}

using Cell = std::vector<std::string>;

Cell blankCell(const FontPlan& plan) {
    return Cell(static_cast<size_t>(plan.height),
                std::string(static_cast<size_t>(plan.width), '.'));
}

Cell resample(FT_Face face, char ch, const FontPlan& plan, const FaceLines& lines) {
    Cell rows = blankCell(plan);
    const Raster raster = render(face, ch);
    const double advance = static_cast<double>(face->glyph->advance.x) / raster.scale / 64.0;
    for (int r = 0; r < plan.height; ++r) {
        for (int c = 0; c < plan.width; ++c) {
            double sum = 0;
            for (int j = 0; j < kSubSamples; ++j) {
                const double y = rowToUnits(r + (j + 0.5) / kSubSamples, plan, lines);
                for (int i = 0; i < kSubSamples; ++i) {
                    const double x = (c + (i + 0.5) / kSubSamples) * advance / plan.width;
                    sum += raster.coverage(x, y);
                }
            }
            if (sum / (kSubSamples * kSubSamples) >= plan.threshold) {
                rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
            }
        }
    }
    return rows;
}

// A one-bit rendering: its rows top to bottom, and how many of them stand above the baseline.
struct MonoGlyph {
    std::vector<std::string> rows;
    int left = 0;
    int rowsAbove = 0;
};

MonoGlyph renderMono(FT_Face face, char ch) {
    FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    const FT_GlyphSlot slot = face->glyph;
    MonoGlyph glyph;
    glyph.left = slot->bitmap_left;
    glyph.rowsAbove = slot->bitmap_top;
    for (int r = 0; r < static_cast<int>(slot->bitmap.rows); ++r) {
        std::string row;
        for (int c = 0; c < static_cast<int>(slot->bitmap.width); ++c) {
            const bool set =
                (slot->bitmap.buffer[r * slot->bitmap.pitch + c / 8] & (0x80 >> (c % 8)));
            row += set ? '#' : '.';
        }
        glyph.rows.push_back(row);
    }
    return glyph;
}

// Rows of the hinted x-height and descender, measured on "x" and "p".
struct HintedLines {
    int xHeight;
    int descent;
};

HintedLines measureHinted(FT_Face face) {
    const MonoGlyph x = renderMono(face, 'x');
    const MonoGlyph p = renderMono(face, 'p');
    return {x.rowsAbove, static_cast<int>(p.rows.size()) - p.rowsAbove};
}

int rowDistance(const std::string& a, const std::string& b) {
    int distance = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        distance += a[i] != b[i];
    }
    return distance;
}

// Makes the band of rows at heights first...last above the baseline (0 the baseline row, -1
// the row below it) one row taller by doubling one of its rows: a thin row much like a
// neighbour (a stretch of plain stems), the nearest to the band's middle among equals, so that
// bars and bowls keep their thickness. The band grows upwards above the baseline and downwards
// below it.
void stretchBand(MonoGlyph& glyph, int first, int last) {
    const int rows = static_cast<int>(glyph.rows.size());
    int best = -1;
    int bestScore = 0;
    for (int height = first; height <= last; ++height) {
        const int i = glyph.rowsAbove - 1 - height;
        if (i < 1 || i + 1 >= rows) {
            continue;
        }
        const size_t at = static_cast<size_t>(i);
        const int distance = std::min(rowDistance(glyph.rows[at], glyph.rows[at - 1]),
                                      rowDistance(glyph.rows[at], glyph.rows[at + 1]));
        const int ink =
            static_cast<int>(std::count(glyph.rows[at].begin(), glyph.rows[at].end(), '#'));
        const int score = (distance * 5 + ink * 3) * 100 + std::abs(2 * height - first - last);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0) {
        return;
    }
    glyph.rows.insert(glyph.rows.begin() + best, glyph.rows[static_cast<size_t>(best)]);
    if (first >= 0) {
        ++glyph.rowsAbove;
    }
}

Cell renderHinted(FT_Face face, char ch, const FontPlan& plan, const HintedLines& hinted) {
    MonoGlyph glyph = renderMono(face, ch);
    if (ch >= 'a' && ch <= 'z') {
        // Where the hinted x-height or descender falls short of the font's rows, lower-case
        // letters are stretched in those bands; capitals and digits keep their hinted shape.
        for (int n = hinted.xHeight; n < plan.baseline + 1 - plan.xTop; ++n) {
            stretchBand(glyph, 1, n - 2);
        }
        for (int n = hinted.descent; n < plan.descent - plan.baseline; ++n) {
            stretchBand(glyph, -n + 1, -1);
        }
    }
    Cell rows = blankCell(plan);
    const int top = plan.baseline + 1 - glyph.rowsAbove;
    bool clipped = false;
    for (size_t r = 0; r < glyph.rows.size(); ++r) {
        for (size_t c = 0; c < glyph.rows[r].size(); ++c) {
            if (glyph.rows[r][c] != '#') {
                continue;
            }
            const int row = top + static_cast<int>(r);
            const int col = glyph.left + static_cast<int>(c);
            if (row < 0 || row >= plan.height || col < 0 || col >= plan.width) {
                clipped = true;
                continue;
            }
            rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = '#';
        }
    }
    if (clipped) {
        std::fprintf(stderr, "%s: glyph '%c' cut off by the cell\n", plan.name, ch);
    }
    return rows;
}

Cell rasterise(FT_Face face, char ch, const FontPlan& plan, const FaceLines& lines,
               const HintedLines& hinted) {
    if (ch == ' ') {
        return blankCell(plan);
    }
    return plan.hinted ? renderHinted(face, ch, plan, hinted) : resample(face, ch, plan, lines);
}

bool writeDesign(FT_Face face, const FontPlan& plan, const std::filesystem::path& path) {
    const FaceLines lines = measure(face);
    HintedLines hinted{};
    if (plan.hinted) {
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(plan.xPpem * 64),
                         static_cast<FT_F26Dot6>(plan.yPpem * 64), 72, 72);
        hinted = measureHinted(face);
    } else {
        FT_Set_Pixel_Sizes(face, 0, kRenderPixels);
    }
    std::ofstream out(path);
    out << "# " << plan.width << " x " << plan.height
        << " cells for 0x20-0x7E, '#' a set pixel, '.' a clear one. Rows: capitals " << plan.capTop
        << "-" << plan.baseline << ",\n# x-height from " << plan.xTop << ", descenders to "
        << plan.descent << ".\n"
        << "name " << plan.descriptor << "\n"
        << "size " << plan.width << " " << plan.height << "\n"
        << "source Glyphs derived from " << plan.faceName
        << " (DejaVu fonts licence, a free licence based on the\n"
        << "source Bitstream Vera fonts licence), rasterised with FreeType and tuned by hand.\n";
    for (int code = 0x20; code <= 0x7E; ++code) {
        const char ch = static_cast<char>(code);
        char header[32];
        std::snprintf(header, sizeof header, "\nglyph 0x%02X %c\n", code, ch);
        out << header;
        for (const std::string& row : rasterise(face, ch, plan, lines, hinted)) {
            out << row << '\n';
        }
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FONT_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path fontDir = argv[1];
    const std::filesystem::path outDir = argv[2];
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "FreeType failed to start\n");
        return 1;
    }
    FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
    int status = 0;
    for (const FontPlan& plan : kPlans) {
        const std::filesystem::path out = outDir / (std::string(plan.name) + ".txt");
        std::error_code examined;
        if (std::filesystem::exists(out, examined)) {
            std::fprintf(stderr, "%s exists (tuned by hand?): kept\n", out.c_str());
            continue;
        }
        if (examined) {
            std::fprintf(stderr, "cannot examine %s: %s\n", out.c_str(),
                         examined.message().c_str());
            status = 1;
            continue;
        }
        FT_Face face;
        const std::filesystem::path facePath = fontDir / plan.face;
        if (FT_New_Face(library, facePath.c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "cannot open %s\n", facePath.c_str());
            status = 1;
            continue;
        }
        if (!writeDesign(face, plan, out)) {
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
            status = 1;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return status;
}
