// SPDX-License-Identifier: MIT
// lcd-show's command line: what it is asked to show, and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "board_choice.h"
#include "canvas_text.h"

namespace show {

struct Options {
    std::string image;
    std::optional<std::pair<int, int>> at;
    std::string text;
    bool hasText = false;
    unsigned size = 16;
    bool wrap = false;  // the text broken into lines that fit the panel's width
    media::Align align = media::Align::Left;
    Rgb565 colour = WHITE;
    Rgb565 background = BLACK;
    std::string font = media::kDefaultFace;
    bool clear = false;
    std::optional<bool> backlight;
    Rotation rotation = Rotation::AsScanWay;  // --rotate: the picture turned on the glass
    std::optional<bool> panelOn;              // --on, --off: the panel woken or put to sleep
    uint32_t clockHz = 15'000'000;            // within the controller's rated 66 ns write cycle
    lcdboard::BoardChoice board = lcdboard::BoardChoice::Auto;
};

// The text's size in pixels, and the SPI clock asked for in Hz, that lcd-show takes.
inline constexpr long kSmallestSize = 1;
inline constexpr long kLargestSize = 1000;
// The slowest clock asked for: what the divider gives at its largest (65536) on a Pi 1 or 2,
// whose 250 MHz core clock is the lowest of the models'; faster cores go no lower than 6103 Hz
// (400 MHz) and 7629 Hz (500 MHz).
inline constexpr long kSlowestClockHz = 3814;
inline constexpr long kFastestClockHz = 1'000'000'000;

// The options, or nullopt with the exit status in status: 0 after --help (its text written to
// standard output; 1 when it cannot be), 2 for a call it does not understand (the reason and the
// usage on standard error).
std::optional<Options> parseOptions(int argc, char** argv, int& status);

}  // namespace show
