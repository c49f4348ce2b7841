// SPDX-License-Identifier: MIT
#include "canvas_fixture.h"

#include <sstream>
#include <string>

#include "board.h"
#include "panel_log.h"
#include "spi0.h"

// Turns the simulated board's state and logs into values the canvas tests can compare. Frame
// memory is read cell by cell from the panel, while windows and transfer calls are rebuilt from
// the recorded traffic. Those two see whatever was logged since the last clearing, so a test
// clears the logs right before the flush it wants to measure.
void PrintTo(const CanvasRect& rect, std::ostream* out) {
    *out << "[" << rect.x0 << ".." << rect.x1 << ") x [" << rect.y0 << ".." << rect.y1 << ")";
}

namespace canvastest {

std::vector<boardsim::Rgb666> frameMemory() {
    std::vector<boardsim::Rgb666> cells;
    cells.reserve(boardsim::kMemoryColumns * boardsim::kMemoryRows);
    for (unsigned row = 0; row < boardsim::kMemoryRows; ++row) {
        for (unsigned column = 0; column < boardsim::kMemoryColumns; ++column) {
            cells.push_back(boardsim::panel().memory(column, row));
        }
    }
    return cells;
}

std::string firstDifference(const std::vector<boardsim::Rgb666>& expected,
                            const std::vector<boardsim::Rgb666>& actual) {
    if (expected.size() != actual.size()) {
        return "sizes differ";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!(expected[i] == actual[i])) {
            std::ostringstream text;
            const auto cell = [&text](boardsim::Rgb666 c) {
                text << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
            };
            // Undoes the row-after-row order: with 132 columns, index 133 is column 1 of row 1.
            text << "memory column " << i % boardsim::kMemoryColumns << " row "
                 << i / boardsim::kMemoryColumns << ": expected ";
            cell(expected[i]);
            text << ", got ";
            cell(actual[i]);
            return text.str();
        }
    }
    return "";
}

std::vector<SentWindow> sentWindows(uint16_t xOffset, uint16_t yOffset) {
    std::vector<SentWindow> windows;
    const std::vector<testsupport::PanelCommand> commands = testsupport::panelCommands();
    // A window takes three commands: 0x2A sets the columns, 0x2B the rows, and 0x2C carries the
    // pixels. The length is tested first, so an incomplete last group is reported and not read
    // past its end.
    for (std::size_t i = 0; i < commands.size(); i += 3) {
        if (i + 2 >= commands.size() || commands[i].command != 0x2A ||
            commands[i + 1].command != 0x2B || commands[i + 2].command != 0x2C ||
            commands[i].data.size() != 4 || commands[i + 1].data.size() != 4) {
            ADD_FAILURE() << "command " << i << " does not start a window and its memory write";
            return windows;
        }
        const auto& columns = commands[i].data;
        const auto& rows = commands[i + 1].data;
        SentWindow window;
        // Each range is start high, start low, end high, end low, with an inclusive end; the low
        // bytes suffice for coordinates below 256. Bytes 00 01 00 80 with offset 1 give 1 - 1 = 0
        // and 128 + 1 - 1 = 128.
        window.rect = {static_cast<Coord>(columns[1] - xOffset),
                       static_cast<Coord>(rows[1] - yOffset),
                       static_cast<Coord>(columns[3] + 1 - xOffset),
                       static_cast<Coord>(rows[3] + 1 - yOffset)};
        window.pixels = testsupport::pixelsWritten({commands[i + 2]});
        windows.push_back(window);
    }
    return windows;
}

unsigned transferCalls() {
    const auto& log = boardsim::byteLog();
    // Taken from the divider in force now, so the clock must not have changed since the bytes were
    // logged.
    const uint64_t byteNs =
        boardsim::Spi0::byteNsAt(static_cast<uint16_t>(boardsim::statistics().clockDivider));
    unsigned calls = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // A byte of the same call starts where the one before it ended.
        if (i == 0 || log[i].ns - log[i - 1].ns != byteNs) {
            ++calls;
        }
    }
    return calls;
}

}  // namespace canvastest
