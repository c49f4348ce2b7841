// SPDX-License-Identifier: MIT
// What a person sees on the board: the visible 128 x 128 pixels of the panel's memory
// through its BGR colour filter, lit by the backlight.
#pragma once

#include <array>
#include <cstdint>

#include "panel_controller.h"

namespace boardsim {

// The visible pixels across (u) and down (v), as a person looks at the board.
inline constexpr unsigned kGlassWidth = 128;
inline constexpr unsigned kGlassHeight = 128;

struct Rgb888 {
    uint8_t r, g, b;
    friend bool operator==(const Rgb888&, const Rgb888&) = default;
};

inline constexpr Rgb888 kGlassBlack{0, 0, 0};
inline constexpr Rgb888 kGlassWhite{255, 255, 255};

// Glass pixel (u, v): u left to right, v top to bottom as a person looks at the board.
struct GlassImage {
    std::array<Rgb888, kGlassWidth * kGlassHeight> pixels{};
    Rgb888 at(unsigned u, unsigned v) const { return pixels[v * kGlassWidth + u]; }
    friend bool operator==(const GlassImage&, const GlassImage&) = default;
};

// The memory cell behind glass pixel (u, v): the visible area is physical columns 2..129 and
// rows 1..128, mounted so that u runs along the rows and v down the columns.
inline constexpr unsigned glassPhysicalRow(unsigned u) {
    return u + 1;
}
inline constexpr unsigned glassPhysicalColumn(unsigned v) {
    return 129 - v;
}

// A cell widened to 8 bits per channel from the bits its pixel format carried (bit
// replication: RGB565 white is 255, 255, 255 and 0xFC07 is 255, 130, 57), in the order the
// cell holds them; the BGR filter is applied by renderGlass.
Rgb888 widenCell(Rgb666 cell, uint8_t pixelFormat);

// Black with the backlight off; a blank white page while the panel sleeps or its display is
// off; otherwise the visible memory, with red and blue swapped when MADCTL's BGR bit is clear.
GlassImage renderGlass(const PanelController& panel, bool backlightOn);

}  // namespace boardsim
