// SPDX-License-Identifier: MIT
#include "board_layout.h"

#include <gtest/gtest.h>

#include "view.h"

namespace boardsim {
namespace {

// The comparisons are strict, so boxes that only share an edge don't overlap: with x 0 and width
// 10 against x 10, the test 10 < 10 is false.
bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(BoardLayout, EveryKeyIsFoundWhereItIsDrawnAndNowhereElse) {
    for (int scale : {1, 2, kDefaultGlassScale}) {
        SCOPED_TRACE(scale);
        const BoardLayout layout = layoutFor(scale);
        EXPECT_EQ(layout.glass.width, 128 * scale);
        EXPECT_EQ(layout.glass.height, 128 * scale);
        for (std::size_t at = 0; at < layout.inputs.size(); ++at) {
            const Box& key = layout.inputs[at];
            // One index addresses the key's box, its name and its label, so the three have to stay
            // in the same order.
            SCOPED_TRACE(kInputLines[at].name);
            EXPECT_FALSE(overlap(key, layout.bezel));
            EXPECT_GE(key.x, 0);
            EXPECT_LE(key.x + key.width, layout.width);
            EXPECT_LE(key.y + key.height, layout.height);
            EXPECT_EQ(inputAt(layout, key.x, key.y), at);
            // A box excludes its right and bottom edges, hence the - 1: a key at x 10 with width 5
            // covers 10 to 14. The two opposite corners together catch a hit area that is shifted
            // or too small.
            EXPECT_EQ(inputAt(layout, key.x + key.width - 1, key.y + key.height - 1), at);
            EXPECT_FALSE(labelFor(at).empty());
            for (char character : labelFor(at)) {
                // A character without a glyph gives nullptr and couldn't be drawn on the key.
                EXPECT_NE(glyphFor(character), nullptr) << character;
            }
        }
        EXPECT_EQ(inputAt(layout, layout.glass.x + 10, layout.glass.y + 10), std::nullopt);
        EXPECT_EQ(inputAt(layout, 0, 0), std::nullopt);
    }
    // The joystick's directions sit around its press.
    const BoardLayout layout = layoutFor(kDefaultGlassScale);
    const Box& press = layout.inputs[inputIndex("PRESS")];
    // y grows downwards, so UP has the smaller y.
    EXPECT_LT(layout.inputs[inputIndex("UP")].y, press.y);
    EXPECT_GT(layout.inputs[inputIndex("DOWN")].y, press.y);
    EXPECT_LT(layout.inputs[inputIndex("LEFT")].x, press.x);
    EXPECT_GT(layout.inputs[inputIndex("RIGHT")].x, press.x);
}

}  // namespace
}  // namespace boardsim
