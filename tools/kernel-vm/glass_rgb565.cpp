// SPDX-License-Identifier: MIT
// glass_rgb565 GLASS.png OUT: a picture of the glass as the 128 x 128 RGB565 pixels (two bytes
// each, low byte first, rows top to bottom) that a program writes to the panel's /dev/fb0 to
// show it upright: the glass's colours come from RGB565 by bit replication, so the top bits
// give back the pixels exactly. Exit status 0 when written, 2 when the picture cannot be read,
// 1 when OUT cannot be written.
#include <cstdio>
#include <fstream>
#include <string>

#include "glass.h"
#include "png_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: glass_rgb565 GLASS.png OUT\n");
        return 2;
    }
    boardsim::GlassImage glass;
    std::string error;
    if (!boardsim::readPng(argv[1], glass, error)) {
        std::fprintf(stderr, "glass_rgb565: %s\n", error.c_str());
        return 2;
    }
    std::string bytes;
    for (const boardsim::Rgb888& pixel : glass.pixels) {
        const unsigned value = (pixel.r >> 3) << 11 | (pixel.g >> 2) << 5 | pixel.b >> 3;
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        std::fprintf(stderr, "glass_rgb565: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
