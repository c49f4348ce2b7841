// SPDX-License-Identifier: MIT
// Turns a text design of a bitmap font into the C++ source of its glyph table.
//
// A design holds a few header lines and then one block per glyph, 0x20 to 0x7E in code order:
//   name Font16                      the descriptor; the table is Font16_Table
//   size 11 16                       cell width and height in pixels
//   source DejaVu Sans Mono Bold     where the designs come from (repeatable)
//   glyph 0x41 A                     then exactly `height` rows of `width` characters,
//   ...##......                      '#' a set pixel, '.' a clear one
// Lines starting with "# " and blank lines between blocks are comments.
//
// Usage: font_tables DESIGN.txt OUT.cpp
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both ends are included, so a full design has 0x7E - 0x20 + 1 = 95 glyphs.
constexpr int kFirstCode = 0x20;
constexpr int kLastCode = 0x7E;

// A glyph's code is not stored: glyphs[i] belongs to code 0x20 + i. A width of 0 means that no
// size line has been read yet.
struct Design {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::string> source;
    std::vector<std::vector<std::string>> glyphs;  // rows of '#' and '.'
};

// Thrown by parse() and caught in main(), which prints it after the design's path as path:line:
// message.
struct ParseError {
    int line;
    std::string message;
};

// The space after '#' matters, since a line such as "##.." is glyph data and not a comment. Glyph
// rows are read inside the glyph branch of parse() and never pass through this test.
bool isComment(const std::string& line) {
    return line.empty() || line.rfind("# ", 0) == 0 || line == "#";
}

Design parse(std::istream& in) {
    Design design;
    std::string line;
    int lineNo = 0;
    // Throws, so no code after a call to it runs. lineNo is captured by reference and gives the
    // line reached at that moment.
    auto fail = [&](const std::string& message) { throw ParseError{lineNo, message}; };
    while (std::getline(in, line)) {
        ++lineNo;
        if (isComment(line)) {
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name") {
            words >> design.name;
            // The name is pasted into the generated source as a variable name and as the stem of
            // the table's name. The casts are needed because the character tests are undefined for
            // negative char values.
            const bool identifier =
                !design.name.empty() && std::isalpha(static_cast<unsigned char>(design.name[0])) &&
                std::all_of(design.name.begin(), design.name.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                });
            if (!identifier) {
                fail("name wants a C++ identifier, e.g. name Font16");
            }
        } else if (key == "size") {
            // Glyphs already read were checked against the earlier size, and one table has a
            // single cell size.
            if (!design.glyphs.empty()) {
                fail("size after the first glyph");
            }
            words >> design.width >> design.height;
            if (!words || design.width < 1 || design.width > 32 || design.height < 1 ||
                design.height > 64) {
                fail("size wants a width of 1-32 and a height of 1-64");
            }
        } else if (key == "source") {
            design.source.push_back(line.substr(7));
        } else if (key == "glyph") {
            if (design.width == 0) {
                fail("glyph before size");
            }
            // The table holds no codes, so position alone identifies a glyph and none may be
            // skipped or repeated. After 33 glyphs the next must be 0x20 + 33 = 0x41.
            const int expected = kFirstCode + static_cast<int>(design.glyphs.size());
            std::string code;
            words >> code;
            size_t used = 0;
            int value = -1;
            try {
                value = std::stoi(code, &used, 16);
            } catch (const std::exception&) {
                // stoi throws when there are no digits or the number is too large; both then count
                // as nothing read.
                used = 0;
            }
            // The whole word must be consumed: "0x4G" stops after 3 of its 4 characters and is
            // refused, while "41" and "0x41" are both accepted.
            if (used == 0 || used != code.size()) {
                fail("glyph wants a hexadecimal code, e.g. glyph 0x41 A");
            }
            if (value != expected) {
                char message[64];
                std::snprintf(message, sizeof message, "expected glyph 0x%02X", expected);
                fail(message);
            }
            std::vector<std::string> rows;
            // Rows come straight from the stream, so a blank line or comment within a block is an
            // error. lineNo has to be advanced here as well, or later messages would point too
            // high.
            for (int r = 0; r < design.height; ++r) {
                if (!std::getline(in, line)) {
                    fail("glyph cut short at the end of the file");
                }
                ++lineNo;
                // The length is compared exactly, so a trailing space or carriage return is
                // refused too.
                if (line.size() != static_cast<size_t>(design.width) ||
                    line.find_first_not_of("#.") != std::string::npos) {
                    fail("a glyph row wants exactly " + std::to_string(design.width) +
                         " characters '#' or '.'");
                }
                rows.push_back(line);
            }
            design.glyphs.push_back(rows);
        } else {
            fail("unknown line: " + line);
        }
    }
    if (design.name.empty()) {
        fail("no name line");
    }
    if (design.glyphs.size() != kLastCode - kFirstCode + 1) {
        fail("the design ends before glyph 0x7E");
    }
    return design;
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

void writeTable(const Design& design, const std::string& designPath, std::ostream& out) {
    // Rounded up to whole bytes, as each row starts on a new byte: 11 pixels take (11 + 7) / 8 =
    // 2. With 95 glyphs of 16 rows the table then has 95 * 16 * 2 = 3040 bytes.
    const int rowBytes = (design.width + 7) / 8;
    const int tableSize = static_cast<int>(design.glyphs.size()) * design.height * rowBytes;
    // The glyphs are derived from DejaVu Sans Mono, and so are its tables.
    out << "// SPDX-License-Identifier: Bitstream-Vera\n";
    out << "// " << design.name << ": " << design.width << " x " << design.height
        << " pixel glyphs for 0x20 to 0x7E, " << rowBytes << " byte" << (rowBytes > 1 ? "s" : "")
        << " per row.\n";
    for (const std::string& line : design.source) {
        out << "// " << line << "\n";
    }
    out << "// Generated from " << designPath << " by tools/fontgen/generate.sh; edit the design,\n"
        << "// not this file.\n"
        << "#include \"fonts.h\"\n\n"
        << "const uint8_t " << design.name << "_Table[" << tableSize << "] = {\n";
    for (size_t g = 0; g < design.glyphs.size(); ++g) {
        const int code = kFirstCode + static_cast<int>(g);
        // The closing quote also keeps the line for the backslash glyph from ending in a
        // backslash, which would join the next line to the comment.
        out << "    // " << hexByte(static_cast<unsigned>(code)) << " '" << static_cast<char>(code)
            << "'\n";
        for (const std::string& row : design.glyphs[g]) {
            out << "   ";
            for (int b = 0; b < rowBytes; ++b) {
                unsigned byte = 0;
                // The leftmost pixel goes into the highest bit. In "...##......" columns 3 and 4
                // set 0x10 and 0x08, giving 0x18, and the second byte is 0x00.
                for (int bit = 0; bit < 8; ++bit) {
                    const size_t column = static_cast<size_t>(b * 8 + bit);
                    // Columns past the cell width, such as 11 to 15 in a row 11 wide, stay 0 as
                    // padding.
                    if (column < row.size() && row[column] == '#') {
                        byte |= 0x80u >> bit;
                    }
                }
                out << " " << hexByte(byte) << ",";
            }
            out << "  // " << row << "\n";
        }
    }
    out << "};\n\n"
        << "const FontDesc " << design.name << " = {" << design.name << "_Table, " << design.width
        << ", " << design.height << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Status 2 is for wrong usage, 1 for a file or design that failed.
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " DESIGN.txt OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    Design design;
    try {
        design = parse(in);
    } catch (const ParseError& error) {
        std::cerr << argv[1] << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }
    // Opening the output empties it, so this waits until the design has parsed; a faulty design
    // leaves an earlier table as it was.
    std::ofstream out(argv[2]);
    writeTable(design, argv[1], out);
    // A failed open leaves the stream in a failed state and the writes do nothing, so this test
    // catches that case too.
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
