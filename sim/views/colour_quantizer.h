// SPDX-License-Identifier: MIT
// Reduces a set of pixels to a small palette by median cut: the box of colours with the widest
// spread is split at the median of its widest channel until there are enough boxes; each box
// becomes the mean of its pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "glass.h"

namespace boardsim {

struct QuantizedPixels {
    std::vector<Rgb888> palette;   // at most the colours asked for
    std::vector<uint8_t> indices;  // one palette index per input pixel
};

// maxColours is 1..256.
QuantizedPixels medianCut(std::span<const Rgb888> pixels, unsigned maxColours);

}  // namespace boardsim
