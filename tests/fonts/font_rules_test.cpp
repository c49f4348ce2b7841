// SPDX-License-Identifier: MIT
// The rules every glyph table keeps: its size and layout, clean padding bits, a blank space and
// inked glyphs, a cell used to its edges, the vertical metrics, the two glyphs fixed byte for
// byte, and agreement with the text designs the tables are generated from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"
#include "fonts/fonts.h"

namespace {

constexpr int kFirst = 0x20;
constexpr int kLast = 0x7E;
constexpr int kGlyphs = kLast - kFirst + 1;

struct FontCase {
    const char* name;
    const FontDesc* font;
    std::span<const uint8_t> table;
    uint16_t width;
    uint16_t height;
    size_t tableSize;
    // Rows counted from 0 at the top of the cell.
    int capTop;    // first row of "M"
    int baseline;  // last row of "M"
    int xTop;      // first row of "x"
    int descent;   // lowest row among g, j, p, q, y
};

const FontCase kFonts[] = {
    {"Font8", &Font8, Font8_Table, 5, 8, 760, 0, 5, 2, 7},
    {"Font12", &Font12, Font12_Table, 7, 12, 1140, 1, 8, 3, 10},
    {"Font16", &Font16, Font16_Table, 11, 16, 3040, 2, 10, 4, 13},
    {"Font20", &Font20, Font20_Table, 14, 20, 3800, 2, 13, 5, 17},
    {"Font24", &Font24, Font24_Table, 17, 24, 6840, 3, 16, 6, 21},
};

struct FixedGlyph {
    const char* name;
    const FontDesc* font;
    char ch;
    std::vector<uint8_t> bytes;
};

// Reads glyph pixels the way the text operations do: from the descriptor alone.
class Glyphs {
  public:
    explicit Glyphs(const FontDesc& font)
        : font_(font), rowBytes_((font.width + 7) / 8), glyphBytes_(font.height * rowBytes_) {}

    int rowBytes() const { return rowBytes_; }
    int glyphBytes() const { return glyphBytes_; }

    const uint8_t* rowStart(int code, int row) const {
        return font_.table + (code - kFirst) * glyphBytes_ + row * rowBytes_;
    }
    bool set(int code, int row, int col) const {
        return (rowStart(code, row)[col / 8] & (0x80 >> (col % 8))) != 0;
    }
    bool inked(int code) const {
        for (int row = 0; row < font_.height; ++row) {
            for (int col = 0; col < font_.width; ++col) {
                if (set(code, row, col)) {
                    return true;
                }
            }
        }
        return false;
    }
    // First and last inked rows of a glyph; {height, -1} when blank.
    std::pair<int, int> inkRows(int code) const {
        int first = font_.height;
        int last = -1;
        for (int row = 0; row < font_.height; ++row) {
            for (int col = 0; col < font_.width; ++col) {
                if (set(code, row, col)) {
                    first = std::min(first, row);
                    last = std::max(last, row);
                }
            }
        }
        return {first, last};
    }

  private:
    const FontDesc& font_;
    int rowBytes_;
    int glyphBytes_;
};

// Test names and failure messages name the font rather than dump the case's bytes.
void PrintTo(const FontCase& fc, std::ostream* out) {
    *out << fc.name;
}
void PrintTo(const FixedGlyph& fg, std::ostream* out) {
    *out << fg.name;
}

class FontRules : public testing::TestWithParam<FontCase> {
  protected:
    const FontCase& fc() const { return GetParam(); }
    Glyphs glyphs() const { return Glyphs(*fc().font); }
};

TEST_P(FontRules, DescriptorNamesItsTableAndCell) {
    EXPECT_EQ(fc().font->table, fc().table.data());
    EXPECT_EQ(fc().font->width, fc().width);
    EXPECT_EQ(fc().font->height, fc().height);
    EXPECT_EQ(fc().table.size(), fc().tableSize);
    EXPECT_EQ(static_cast<size_t>(kGlyphs * glyphs().glyphBytes()), fc().tableSize);
    // The tilde is the last glyph and ends exactly at the end of the table.
    const Glyphs g = glyphs();
    EXPECT_EQ(g.rowStart(kLast, fc().height - 1) + g.rowBytes(),
              fc().table.data() + fc().table.size());
}

TEST_P(FontRules, BitsBeyondTheWidthAreClear) {
    const Glyphs g = glyphs();
    const int usedBits = fc().width - (g.rowBytes() - 1) * 8;
    const uint8_t padding = static_cast<uint8_t>(0xFF >> usedBits);
    for (int code = kFirst; code <= kLast; ++code) {
        for (int row = 0; row < fc().height; ++row) {
            EXPECT_EQ(g.rowStart(code, row)[g.rowBytes() - 1] & padding, 0)
                << "glyph 0x" << std::hex << code << std::dec << " row " << row;
        }
    }
}

TEST_P(FontRules, SpaceIsBlankAndEveryOtherGlyphInked) {
    const Glyphs g = glyphs();
    EXPECT_FALSE(g.inked(' '));
    for (int code = kFirst + 1; code <= kLast; ++code) {
        EXPECT_TRUE(g.inked(code)) << "glyph '" << static_cast<char>(code) << "' is blank";
    }
}

TEST_P(FontRules, GlyphsUseEveryRowAndColumnOfTheCell) {
    const Glyphs g = glyphs();
    std::vector<bool> rows(fc().height), cols(fc().width);
    for (int code = kFirst; code <= kLast; ++code) {
        for (int row = 0; row < fc().height; ++row) {
            for (int col = 0; col < fc().width; ++col) {
                if (g.set(code, row, col)) {
                    rows[row] = true;
                    cols[col] = true;
                }
            }
        }
    }
    EXPECT_TRUE(cols.front()) << "no glyph reaches the leftmost column";
    EXPECT_TRUE(cols.back()) << "no glyph reaches the rightmost column";
    for (int row = 0; row < fc().height; ++row) {
        EXPECT_TRUE(rows[row]) << "row " << row << " unused";
    }
    for (int col = 0; col < fc().width; ++col) {
        EXPECT_TRUE(cols[col]) << "column " << col << " unused";
    }
}

TEST_P(FontRules, MetricRows) {
    const Glyphs g = glyphs();
    EXPECT_EQ(g.inkRows('M'), std::make_pair(fc().capTop, fc().baseline)) << "M";
    EXPECT_EQ(g.inkRows('x'), std::make_pair(fc().xTop, fc().baseline)) << "x";
    int lowest = -1;
    for (const char ch : std::string("gjpqy")) {
        const int bottom = g.inkRows(ch).second;
        EXPECT_GT(bottom, fc().baseline) << ch << " does not descend";
        lowest = std::max(lowest, bottom);
    }
    EXPECT_EQ(lowest, fc().descent);
}

// Letters and digits line up: capitals and digits between the top of "M" and the baseline,
// short lower-case letters between the top of "x" and the baseline (Q and J may descend).
TEST_P(FontRules, LettersAndDigitsStandOnTheMetricRows) {
    const Glyphs g = glyphs();
    for (const char ch : std::string("ABCDEFGHIKLMNOPRSTUVWXYZ0123456789")) {
        EXPECT_EQ(g.inkRows(ch), std::make_pair(fc().capTop, fc().baseline)) << ch;
    }
    for (const char ch : std::string("acemnorsuvwxz")) {
        EXPECT_EQ(g.inkRows(ch), std::make_pair(fc().xTop, fc().baseline)) << ch;
    }
}

// The generated tables hold exactly the pixels of the text designs.
TEST_P(FontRules, TableMatchesItsDesign) {
    std::string stem = fc().name;
    stem[0] = 'f';
    const std::string path = std::string(FONT_DESIGNS_DIR) + "/" + stem + ".txt";
    std::ifstream design(path);
    ASSERT_TRUE(design) << path;
    const Glyphs g = glyphs();
    int code = kFirst - 1;
    int row = fc().height;
    std::string line;
    while (std::getline(design, line)) {
        if (line.rfind("glyph ", 0) == 0) {
            ASSERT_EQ(row, fc().height) << "glyph before 0x" << std::hex << code << " cut short";
            ++code;
            row = 0;
            ASSERT_EQ(std::stoi(line.substr(6), nullptr, 16), code) << line;
        } else if (code >= kFirst && row < fc().height) {
            ASSERT_EQ(line.size(), fc().width) << path << " glyph 0x" << std::hex << code;
            for (int col = 0; col < fc().width; ++col) {
                EXPECT_EQ(g.set(code, row, col), line[col] == '#')
                    << "glyph '" << static_cast<char>(code) << "' row " << row << " col " << col;
            }
            ++row;
        }
    }
    EXPECT_EQ(code, kLast);
    EXPECT_EQ(row, fc().height);
}

INSTANTIATE_TEST_SUITE_P(AllFonts, FontRules, testing::ValuesIn(kFonts), testsupport::CaseName{});

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        char part[6];
        std::snprintf(part, sizeof part, " %02X", byte);
        text += part;
    }
    return text;
}

class FixedGlyphs : public testing::TestWithParam<FixedGlyph> {};

TEST_P(FixedGlyphs, HoldExactlyTheirBytes) {
    const FixedGlyph& fg = GetParam();
    const Glyphs g(*fg.font);
    const uint8_t* start = g.rowStart(fg.ch, 0);
    EXPECT_EQ(Hex(std::vector<uint8_t>(start, start + g.glyphBytes())), Hex(fg.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Given, FixedGlyphs,
    testing::Values(
        FixedGlyph{"Font8_A", &Font8, 'A', {0x60, 0x20, 0x50, 0x70, 0x88, 0xD8, 0x00, 0x00}},
        FixedGlyph{"Font16_A", &Font16, 'A', {0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x0F, 0x00,
                                              0x09, 0x00, 0x19, 0x80, 0x19, 0x80, 0x1F, 0x80,
                                              0x30, 0xC0, 0x30, 0xC0, 0x79, 0xE0, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}),
    testsupport::CaseName{});

}  // namespace
