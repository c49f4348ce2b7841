// SPDX-License-Identifier: MIT
#include "canvas_golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "glass.h"
#include "image_diff.h"
#include "panel_log.h"
#include "png_file.h"

namespace mediatest {

namespace {

// Rows are stepped by the glass width, not the canvas width, because the image's pixel array is
// laid out that way.
boardsim::GlassImage picture(const Canvas& canvas) {
    boardsim::GlassImage image;
    for (Coord v = 0; v < Canvas::kHeight; ++v) {
        for (Coord u = 0; u < Canvas::kWidth; ++u) {
            image.pixels[v * boardsim::kGlassWidth + u] = testsupport::widen(canvas.at(u, v));
        }
    }
    return image;
}

}  // namespace

void expectGolden(const Canvas& canvas, const std::string& name) {
    const std::string golden = std::string(MEDIA_GOLDEN_DIR) + "/" + name + ".png";
    std::string error;
    // Only the variable's presence counts, so even a value of 0 rewrites the golden. The fresh
    // file is then read back and compared like any other.
    if (std::getenv("LCD_UPDATE_TEXT_GOLDENS") != nullptr) {
        ASSERT_TRUE(boardsim::writePng(golden, picture(canvas), error)) << error;
    }
    boardsim::GlassImage expected;
    ASSERT_TRUE(boardsim::readPng(golden, expected, error)) << error;
    EXPECT_EQ(testsupport::describeDifference(picture(canvas), expected), "") << name;
}

}  // namespace mediatest
