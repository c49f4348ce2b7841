// SPDX-License-Identifier: MIT
// The drawing library on a started simulated board, and readers that turn what the panel
// received back into points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LCD_Driver.h"
#include "board_fixture.h"

namespace guitest {

// One single-pixel write: the panel pixel and its colour. (The drawing library's point (x, y)
// lands on pixel (x - 1, y - 1).)
struct Point {
    int x;
    int y;
    Rgb565 colour;
    friend bool operator==(const Point&, const Point&) = default;
};
void PrintTo(const Point& point, std::ostream* out);

// Every pixel write since the logs were last cleared, in order. Fails the test when the
// traffic holds anything but one-pixel windows, each followed by exactly one pixel.
std::vector<Point> pointLog();

// The set of (x, y) written, whatever the colour.
std::set<std::pair<int, int>> written(const std::vector<Point>& points);

// The area of width x height pixels from (left, top) as text, one line per row: '#' for the
// foreground colour, 'o' for any other colour, '.' where nothing was written; later writes win.
std::string picture(const std::vector<Point>& points, int left, int top, int width, int height,
                    Rgb565 foreground);
// The same picture from art written as rows separated by spaces, e.g. ".#. #.# .#.".
std::string picture(std::string_view rows);

// Panel brought up in the demonstration's scan way, logs cleared.
class GuiTest : public testsupport::BoardTest {};

}  // namespace guitest
