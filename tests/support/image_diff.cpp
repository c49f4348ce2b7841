// SPDX-License-Identifier: MIT
#include "image_diff.h"

#include <cstdio>

namespace testsupport {

namespace {

// Limits the pixels spelled out, not those counted, so a wholly wrong picture still gives a short
// message.
constexpr int kNamed = 5;

std::string colour(const boardsim::Rgb888& c) {
    // The text is seven characters and a NUL, so 16 bytes are enough.
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace

std::string describeDifference(const boardsim::GlassImage& got, const boardsim::GlassImage& want) {
    std::string named;
    int count = 0;
    for (unsigned v = 0; v < boardsim::kGlassHeight; ++v) {
        for (unsigned u = 0; u < boardsim::kGlassWidth; ++u) {
            if (got.at(u, v) == want.at(u, v)) {
                continue;
            }
            // The count rises for every difference, even past the limit: with 7 differing pixels
            // the message says 7 and names the first 5, row by row from the top left.
            if (count++ < kNamed) {
                named += " (" + std::to_string(u) + ", " + std::to_string(v) + ") is " +
                         colour(got.at(u, v)) + ", want " + colour(want.at(u, v)) + ";";
            }
        }
    }
    if (count == 0) {
        return "";
    }
    return std::to_string(count) + " pixels differ, first:" + named;
}

}  // namespace testsupport
