// SPDX-License-Identifier: MIT
#include "board_layout.h"

#include <algorithm>

#include "glass.h"
#include "wiring.h"

namespace boardsim {

namespace {

// Computes where each part of the drawn board goes, and answers which input lies under a point and
// which glyph or label to draw. layoutFor sets joystick, bezel and keys side by side and centres
// each on the same horizontal line; only the glass and its bezel grow with the scale. The input
// boxes are stored under their index in kInputLines, so the index inputAt returns can be passed
// straight to labelFor.
constexpr int kMargin = 32;
constexpr int kBezel = 12;
constexpr int kGap = 40;
constexpr int kJoystickKey = 60;
constexpr int kKey = 72;
constexpr int kKeyGap = 24;

struct GlyphEntry {
    char character;
    Glyph dots;
};

// Rows run from top to bottom: 'L' is six rows of 0b10000, the left column, closed by a full row
// 0b11111.
constexpr std::array<GlyphEntry, 9> kGlyphs{{
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110}},
}};

}  // namespace

BoardLayout layoutFor(int scale) {
    BoardLayout layout{};
    layout.scale = scale;
    const int glassWidth = static_cast<int>(kGlassWidth) * scale;
    const int glassHeight = static_cast<int>(kGlassHeight) * scale;
    const int bezelWidth = glassWidth + 2 * kBezel;
    const int bezelHeight = glassHeight + 2 * kBezel;
    const int joystickSize = 3 * kJoystickKey;
    const int keysHeight = 3 * kKey + 2 * kKeyGap;
    layout.width = kMargin + joystickSize + kGap + bezelWidth + kGap + kKey + kMargin;
    // The tallest of the three parts sets the height. The keys take 3 * 72 + 2 * 24 = 264 and the
    // joystick 180, so the drawing is at least 264 + 64 = 328 high, even at a small scale.
    layout.height = kMargin + std::max({bezelHeight, joystickSize, keysHeight}) + kMargin;
    const int middle = layout.height / 2;

    const int bezelX = kMargin + joystickSize + kGap;
    layout.bezel = {bezelX, middle - bezelHeight / 2, bezelWidth, bezelHeight};
    layout.glass = {bezelX + kBezel, layout.bezel.y + kBezel, glassWidth, glassHeight};

    // The joystick: a cross of five keys around its press.
    const int left = kMargin;
    const int top = middle - joystickSize / 2;
    const auto joystick = [&](std::string_view name, int column, int row) {
        // Columns and rows count cells of 60: UP at column 1, row 0 starts at x = 32 + 60 = 92, y
        // = middle - 90.
        layout.inputs[inputIndex(name)] = {left + column * kJoystickKey, top + row * kJoystickKey,
                                           kJoystickKey, kJoystickKey};
    };
    joystick("UP", 1, 0);
    joystick("LEFT", 0, 1);
    joystick("PRESS", 1, 1);
    joystick("RIGHT", 2, 1);
    joystick("DOWN", 1, 2);

    const int keysX = bezelX + bezelWidth + kGap;
    const int keysY = middle - keysHeight / 2;
    const std::array<std::string_view, 3> keys{"K1", "K2", "K3"};
    for (std::size_t at = 0; at < keys.size(); ++at) {
        // Each key starts 72 + 24 = 96 below the one before: middle - 132, middle - 36 and middle
        // + 60.
        layout.inputs[inputIndex(keys[at])] = {
            keysX, keysY + static_cast<int>(at) * (kKey + kKeyGap), kKey, kKey};
    }
    return layout;
}

std::optional<std::size_t> inputAt(const BoardLayout& layout, int x, int y) {
    // The boxes do not overlap, so the first hit is the only one; the gaps between keys belong to
    // no input.
    for (std::size_t at = 0; at < layout.inputs.size(); ++at) {
        if (layout.inputs[at].contains(x, y)) {
            return at;
        }
    }
    return std::nullopt;
}

const Glyph* glyphFor(char character) {
    for (const GlyphEntry& entry : kGlyphs) {
        if (entry.character == character) {
            return &entry.dots;
        }
    }
    return nullptr;
}

std::string_view labelFor(std::size_t input) {
    return input < kInputLines.size() ? kInputLines[input].label : std::string_view{};
}

}  // namespace boardsim
