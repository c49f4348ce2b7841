// SPDX-License-Identifier: MIT
// What the canvas tests share: the panel's whole frame memory, and what a flush sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "LCD_Canvas.h"
#include "panel_controller.h"

// A rectangle in a test's message: [x0..x1) x [y0..y1).
void PrintTo(const CanvasRect& rect, std::ostream* out);

namespace canvastest {

// Every cell of the controller's 132 x 162 frame memory, row after row.
std::vector<boardsim::Rgb666> frameMemory();

// The first cell where two frame memories differ, as text ("" when they are equal).
std::string firstDifference(const std::vector<boardsim::Rgb666>& expected,
                            const std::vector<boardsim::Rgb666>& actual);

// A canvas on the heap (it is 33 kB): tests may take memory there.
inline std::unique_ptr<Canvas> newCanvas(Rgb565 colour = WHITE) {
    return std::make_unique<Canvas>(colour);
}

// One memory write the panel took: its window (exclusive ends, in panel pixels of the scan way
// with the offsets taken off) and its pixels.
struct SentWindow {
    CanvasRect rect;
    std::vector<Rgb565> pixels;
};
// The windows and pixels sent since the logs were last cleared; fails the test on any other
// traffic (a window without its memory write, stray data).
std::vector<SentWindow> sentWindows(uint16_t xOffset, uint16_t yOffset);

// How many transfer calls carried the bytes logged since the logs were last cleared: bytes of
// one call follow each other without a gap in virtual time.
unsigned transferCalls();

}  // namespace canvastest
