// SPDX-License-Identifier: MIT
// The joystick's directions in the picture's terms: which way of the picture (as drawn in a
// scan way) each of the board's own directions points, from how the scan way maps the panel's
// counters onto the glass (the board's upright way is 5).
#pragma once

#include <array>

#include "KEY_Events.h"
#include "LCD_Driver.h"

namespace keyevents {

// A step on the glass as a person looks at the board: du to the right, dv downward.
struct GlassStep {
    int du;
    int dv;
    friend constexpr bool operator==(GlassStep, GlassStep) = default;
};

// Where one step of the picture's x (column) and y (row) goes on the glass in this way, from the
// way's address mode; ways above 7 act as way 0.
constexpr std::array<GlassStep, 2> pictureSteps(ScanWay way) {
    const uint8_t mode = LCD_SCAN_WAY_ADDRESS_MODE[way < 8 ? static_cast<unsigned>(way) : 0u];
    const bool mirrorY = (mode & 0x80) != 0;
    const bool mirrorX = (mode & 0x40) != 0;
    const bool exchange = (mode & 0x20) != 0;
    if (exchange) {
        return {GlassStep{mirrorY ? -1 : 1, 0}, GlassStep{0, mirrorX ? 1 : -1}};
    }
    return {GlassStep{0, mirrorX ? 1 : -1}, GlassStep{mirrorY ? -1 : 1, 0}};
}

// The picture's direction that the board's direction points to in this way; the press and the
// keys stay what they are.
constexpr KeyInput arrowInScanWay(KeyInput board, ScanWay way) {
    GlassStep wanted{};
    switch (board) {
        case KeyInput::Up:
            wanted = {0, -1};
            break;
        case KeyInput::Down:
            wanted = {0, 1};
            break;
        case KeyInput::Left:
            wanted = {-1, 0};
            break;
        case KeyInput::Right:
            wanted = {1, 0};
            break;
        default:
            return board;
    }
    const auto [x, y] = pictureSteps(way);
    if (wanted == x) {
        return KeyInput::Right;
    }
    if (wanted == GlassStep{-x.du, -x.dv}) {
        return KeyInput::Left;
    }
    return wanted == y ? KeyInput::Down : KeyInput::Up;
}

static_assert(arrowInScanWay(KeyInput::Up, SCAN_DIR_DFT) == KeyInput::Up);
static_assert(arrowInScanWay(KeyInput::Left, SCAN_DIR_DFT) == KeyInput::Left);

}  // namespace keyevents
