// SPDX-License-Identifier: MIT
#include "colour_quantizer.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace boardsim {

namespace {

// Reduces pixels to a palette by repeatedly splitting ranges of one shared index array. medianCut
// keeps the pixels where they are and sorts only order, in which every box is a contiguous run;
// measure finds the channel in which a run varies most. Splitting stops at the colour limit or
// when no box varies any more. Each box then becomes one palette entry, and order leads its number
// back to the pixels' original positions.
uint8_t channel(const Rgb888& colour, unsigned which) {
    return which == 0 ? colour.r : which == 1 ? colour.g : colour.b;
}

// A run of the pixel order and the spread of its colours.
struct Box {
    // Half-open positions in order, not in the pixels themselves.
    std::size_t begin, end;
    unsigned widestChannel = 0;
    unsigned spread = 0;
};

// The box must hold at least one pixel: the starting values 255 and 0 only make sense once a pixel
// has replaced them. On a tie the earlier channel wins, red before green before blue.
void measure(Box& box, std::span<const Rgb888> pixels, const std::vector<uint32_t>& order) {
    std::array<uint8_t, 3> low{255, 255, 255};
    std::array<uint8_t, 3> high{0, 0, 0};
    for (std::size_t at = box.begin; at < box.end; ++at) {
        for (unsigned c = 0; c < 3; ++c) {
            const uint8_t value = channel(pixels[order[at]], c);
            low[c] = std::min(low[c], value);
            high[c] = std::max(high[c], value);
        }
    }
    box.spread = 0;
    for (unsigned c = 0; c < 3; ++c) {
        const unsigned spread = static_cast<unsigned>(high[c] - low[c]);
        if (spread > box.spread) {
            box.spread = spread;
            box.widestChannel = c;
        }
    }
}

}  // namespace

QuantizedPixels medianCut(std::span<const Rgb888> pixels, unsigned maxColours) {
    QuantizedPixels result;
    result.indices.assign(pixels.size(), 0);
    if (pixels.empty()) {
        return result;
    }
    // A limit of 0 counts as 1, and no more than 256 boxes keeps each index within a byte.
    maxColours = std::clamp(maxColours, 1u, 256u);

    std::vector<uint32_t> order(pixels.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<Box> boxes{{0, pixels.size()}};
    measure(boxes.front(), pixels, order);

    while (boxes.size() < maxColours) {
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [](const Box& a, const Box& b) { return a.spread < b.spread; });
        if (widest->spread == 0) {
            break;  // every box holds a single colour
        }
        Box& box = *widest;
        const unsigned c = box.widestChannel;
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = order.begin() + static_cast<std::ptrdiff_t>(box.end);
        std::sort(first, last, [&](uint32_t a, uint32_t b) {
            return channel(pixels[a], c) < channel(pixels[b], c);
        });
        // Split at the median, moved so that one colour value does not straddle the cut.
        std::size_t cut = box.begin + (box.end - box.begin) / 2;
        // Moves the cut back to the first pixel with the median value: 1 2 2 9 has its median at
        // position 2 and is cut at 1, into 1 and 2 2 9.
        const uint8_t median = channel(pixels[order[cut]], c);
        while (cut > box.begin && channel(pixels[order[cut - 1]], c) == median) {
            --cut;
        }
        // The median is also the lowest value, so a cut here would leave the lower box empty. The
        // cut goes forward instead: 3 3 3 9 is split into 3 3 3 and 9. A spread above 0 guarantees
        // a higher value before the end.
        if (cut == box.begin) {
            cut = box.begin + (box.end - box.begin) / 2;
            while (cut < box.end && channel(pixels[order[cut]], c) == median) {
                ++cut;
            }
        }
        Box upper{cut, box.end};
        box.end = cut;
        measure(box, pixels, order);
        measure(upper, pixels, order);
        // May move the boxes in memory, so the reference box must not be used after this.
        boxes.push_back(upper);
    }

    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const Box& box = boxes[index];
        std::array<uint64_t, 3> sum{};
        for (std::size_t at = box.begin; at < box.end; ++at) {
            const Rgb888& colour = pixels[order[at]];
            sum[0] += colour.r;
            sum[1] += colour.g;
            sum[2] += colour.b;
            result.indices[order[at]] = static_cast<uint8_t>(index);
        }
        const uint64_t count = box.end - box.begin;
        // Adding half the count rounds to nearest: 10 and 13 give (23 + 1) / 2 = 12.
        result.palette.push_back({static_cast<uint8_t>((sum[0] + count / 2) / count),
                                  static_cast<uint8_t>((sum[1] + count / 2) / count),
                                  static_cast<uint8_t>((sum[2] + count / 2) / count)});
    }
    return result;
}

}  // namespace boardsim
