// What a person sees on the board: the visible 128 x 128 pixels of the panel's memory
// through its BGR colour filter, lit by the backlight.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "panel_controller.h"

namespace boardsim {

inline constexpr unsigned kGlassSize = 128;

struct Rgb888 {
    uint8_t r, g, b;
    friend bool operator==(const Rgb888&, const Rgb888&) = default;
};

// Glass pixel (u, v): u left to right, v top to bottom as a person looks at the board.
struct GlassImage {
    std::array<Rgb888, kGlassSize * kGlassSize> pixels{};
    Rgb888 at(unsigned u, unsigned v) const { return pixels[v * kGlassSize + u]; }
    friend bool operator==(const GlassImage&, const GlassImage&) = default;
};

GlassImage renderGlass(const PanelController& panel, bool backlightOn);

// 8-bit RGB PNG through libpng. Returns false and fills error when the file cannot be written.
bool writePng(const std::string& path, const GlassImage& image, std::string& error);
// Reads an 8-bit RGB (or RGBA) PNG of 128 x 128 back, for tests and tools.
bool readPng(const std::string& path, GlassImage& image, std::string& error);

}  // namespace boardsim
