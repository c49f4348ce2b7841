// SPDX-License-Identifier: MIT
// What the panel received, read back from the simulated board's byte log, and the colours a
// test expects on the glass.
#pragma once

#include <cstdint>
#include <vector>

#include "LCD_Driver.h"
#include "glass.h"
#include "panel_controller.h"

namespace testsupport {

// A command the panel took, with the data bytes that followed it (codes as in boardsim::command).
struct PanelCommand {
    uint8_t command;
    std::vector<uint8_t> data;
};

// The commands that reached the panel since the logs were last cleared, in order.
std::vector<PanelCommand> panelCommands();

// The 16-bit pixels of every memory write, in the order sent.
std::vector<Rgb565> pixelsWritten(const std::vector<PanelCommand>& commands);

// A 24-bit colour reduced to 16 bits by dropping the low bits of each channel.
inline constexpr Rgb565 rgb565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<Rgb565>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

// The 8-bit colour the glass shows for a 16-bit one (channels widened by bit replication).
inline constexpr boardsim::Rgb888 widen(Rgb565 colour) {
    const unsigned r = colour >> 11;
    const unsigned g = (colour >> 5) & 0x3F;
    const unsigned b = colour & 0x1F;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

}  // namespace testsupport
