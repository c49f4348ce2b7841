// SPDX-License-Identifier: MIT
#include "terminal_screen.h"

#include <algorithm>
#include <cstdio>

namespace boardsim {

namespace {

constexpr std::string_view kUpperHalfBlock = "\u2580";

// Takes positions from 0, while the terminal counts from 1: row 0, column 0 becomes ESC [1;1H.
void moveTo(std::string& out, unsigned row, unsigned column) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%u;%uH", row + 1, column + 1);
    out += text;
}

// layer is the terminal's own code: 38 sets the foreground, 48 the background, and the 2 after it
// announces red, green and blue values.
void colour(std::string& out, unsigned layer, Rgb888 c) {
    char text[48];
    std::snprintf(text, sizeof text, "\x1b[%u;2;%u;%u;%um", layer, c.r, c.g, c.b);
    out += text;
}

}  // namespace

std::string TerminalScreen::draw(const GlassImage& glass, std::string_view status, unsigned columns,
                                 unsigned rows, bool full) {
    std::string out;
    if (full || !drawn_ || columns != columns_ || rows != rows_) {
        // Setting full makes the loop below ignore shown_, which no longer matches the emptied
        // terminal. Colours are reset before the clearing because many terminals clear with the
        // current background.
        full = true;
        out += "\x1b[0m\x1b[2J";
    }
    const unsigned glassColumns = std::min(columns, kGlassWidth);
    // The status line always gets the last row that is there.
    const unsigned glassRows = rows == 0 ? 0 : std::min(rows - 1, kTerminalGlassRows);

    // Where the cursor stands and which colours are set, to send only what changes.
    bool cursorKnown = false;
    unsigned cursorRow = 0, cursorColumn = 0;
    bool coloursKnown = false;
    Rgb888 foreground{}, background{};
    for (unsigned row = 0; row < glassRows; ++row) {
        for (unsigned column = 0; column < glassColumns; ++column) {
            // Text row 3 shows glass rows 6 and 7; a change in either one sends the cell again.
            const Rgb888 upper = glass.at(column, 2 * row);
            const Rgb888 lower = glass.at(column, 2 * row + 1);
            if (!full && upper == shown_.at(column, 2 * row) &&
                lower == shown_.at(column, 2 * row + 1)) {
                continue;
            }
            // Printing a block moves the cursor one column on, so neighbouring changed cells share
            // a single move: cells 5, 6 and 7 need only the one to 5.
            if (!cursorKnown || cursorRow != row || cursorColumn != column) {
                moveTo(out, row, column);
            }
            if (!coloursKnown || !(foreground == upper)) {
                colour(out, 38, upper);
            }
            if (!coloursKnown || !(background == lower)) {
                colour(out, 48, lower);
            }
            out += kUpperHalfBlock;
            cursorKnown = coloursKnown = true;
            cursorRow = row;
            cursorColumn = column + 1;
            foreground = upper;
            background = lower;
        }
    }
    // Without this reset, other output to the terminal would take on the colours of the last cell.
    if (coloursKnown) {
        out += "\x1b[0m";
    }

    std::string line(status);
    if (columns < kGlassWidth || rows < kTerminalViewRows) {
        char notice[128];
        std::snprintf(notice, sizeof notice,
                      "terminal %u x %u is too small: the view needs %u x %u", columns, rows,
                      kGlassWidth, kTerminalViewRows);
        line = notice;
    }
    // A longer line would wrap at the right edge and, on the last row, scroll the glass up.
    line.resize(std::min<std::size_t>(line.size(), columns));
    if (rows > 0 && (full || line != shownStatus_)) {
        // The row right below the glass: if 10 rows cut the glass to 9, index 9 is the last row.
        // Erasing it first removes the tail of a longer earlier status.
        moveTo(out, glassRows, 0);
        out += "\x1b[0m\x1b[2K";
        out += line;
    }

    // From here on the returned bytes count as shown. The caller has to send them all, in order,
    // or later calls skip cells that the terminal never got.
    shown_ = glass;
    shownStatus_ = line;
    columns_ = columns;
    rows_ = rows;
    drawn_ = true;
    return out;
}

}  // namespace boardsim
