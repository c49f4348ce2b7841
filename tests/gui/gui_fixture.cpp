// SPDX-License-Identifier: MIT
#include "gui_fixture.h"

#include <map>
#include <ostream>
#include <utility>

#include "board.h"
#include "panel_bring_up.h"
#include "panel_log.h"

namespace guitest {

namespace {

using boardsim::command::kColumnAddressSet;
using boardsim::command::kMemoryWrite;
using boardsim::command::kRowAddressSet;
using testsupport::PanelCommand;

// The pixel coordinate of one address range of a one-pixel window.
int singleAddress(const std::vector<uint8_t>& range, uint16_t offset) {
    // The four bytes are the start and the end address, high byte first, so the low bytes compared
    // here sit at 1 and 3.
    if (range.size() != 4 || range[1] != range[3]) {
        ADD_FAILURE() << "address range other than one pixel";
        return -1;
    }
    // Takes the panel's offset off again: byte 11 with offset 2 is pixel 9. The cast keeps the
    // result in 0 to 255, so it never collides with the -1 used for "no address".
    return static_cast<uint8_t>(range[1] - offset);
}

// Collects points from the panel's commands, each a window's column, its row, then one pixel.
class PointDecoder {
  public:
    void take(const PanelCommand& c) {
        switch (c.command) {
            case kColumnAddressSet:
                column_ = singleAddress(c.data, sLCD_DIS.xOffset);
                break;
            case kRowAddressSet:
                row_ = singleAddress(c.data, sLCD_DIS.yOffset);
                break;
            case kMemoryWrite:
                if (column_ < 0 || row_ < 0 || c.data.size() != 2) {
                    ADD_FAILURE() << "memory write without a one-pixel window and one pixel";
                } else {
                    // The colour arrives high byte first: F8 then 00 is 0xF800.
                    points_.push_back(
                        {column_, row_, static_cast<Rgb565>(c.data[0] << 8 | c.data[1])});
                }
                // Forgets the window, so a second memory write without new addresses fails the
                // test.
                column_ = row_ = -1;
                break;
            default:
                ADD_FAILURE() << "unexpected command " << int{c.command};
        }
    }
    std::vector<Point>& points() { return points_; }

  private:
    int column_ = -1;
    int row_ = -1;
    std::vector<Point> points_;
};

}  // namespace

// GoogleTest finds this by argument type when it prints a mismatch. The stream is set back to
// decimal for whatever is printed next.
void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ", 0x" << std::hex << point.colour << std::dec
         << ")";
}

std::vector<Point> pointLog() {
    // One decoder sees the whole log, because a pixel's column and row come from earlier commands
    // than its colour.
    PointDecoder decoder;
    for (const PanelCommand& c : testsupport::panelCommands()) {
        decoder.take(c);
    }
    // points() returns a reference, so without the move the vector would be copied.
    return std::move(decoder.points());
}

std::set<std::pair<int, int>> written(const std::vector<Point>& points) {
    std::set<std::pair<int, int>> result;
    for (const Point& p : points) {
        result.insert({p.x, p.y});
    }
    return result;
}

std::string picture(const std::vector<Point>& points, int left, int top, int width, int height,
                    Rgb565 foreground) {
    std::map<std::pair<int, int>, Rgb565> last;
    for (const Point& p : points) {
        last[{p.x, p.y}] = p.colour;
    }
    std::string text;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const auto found = last.find({x, y});
            text += found == last.end() ? '.' : found->second == foreground ? '#' : 'o';
        }
        text += '\n';
    }
    return text;
}

std::string picture(std::string_view rows) {
    std::string text(rows);
    for (char& c : text) {
        c = c == ' ' ? '\n' : c;
    }
    // The closing newline matches the one the other overload puts after its last row: ".#. #.#"
    // becomes ".#.", newline, "#.#", newline.
    return text + '\n';
}

}  // namespace guitest
