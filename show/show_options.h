// SPDX-License-Identifier: MIT
// lcd-show's command line: what it is asked to show, and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "LCD_Driver.h"

namespace show {

struct Options {
    std::string image;
    std::optional<std::pair<int, int>> at;
    std::string text;
    bool hasText = false;
    unsigned size = 16;
    Rgb565 colour = WHITE;
    Rgb565 background = BLACK;
    std::string font;
    bool clear = false;
    std::optional<bool> backlight;
    uint32_t clockHz = 15'000'000;  // within the controller's rated 66 ns write cycle
};

// The options, or nullopt with the exit status in status: 0 after --help (its text written to
// standard output), 2 for a call it does not understand (the reason and the usage on standard
// error).
std::optional<Options> parseOptions(int argc, char** argv, int& status);

}  // namespace show
