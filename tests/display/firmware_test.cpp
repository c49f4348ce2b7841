// SPDX-License-Identifier: MIT
// The panel's firmware file for panel-mipi-dbi: the built file holds the board's bring-up, and
// its writer keeps the format's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbi_commands.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes header() {
    return {'M', 'I', 'P', 'I', ' ', 'D', 'B', 'I', 0, 0, 0, 0, 0, 0, 0, 1};
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bring-up as the board model gives it: the controller's registers, 16 bits a pixel, the
// upright orientation's address mode (rows and columns exchanged, columns mirrored, BGR: 0x68),
// 200 ms, sleep out, its 120 ms, display on. No reset: the kernel's driver makes its own.
TEST(PanelFirmware, TheBuiltFileHoldsTheBoardsBringUp) {
    std::ifstream file(PANEL_FIRMWARE, std::ios::binary);
    ASSERT_TRUE(file) << PANEL_FIRMWARE;
    const Bytes got{std::istreambuf_iterator<char>(file), {}};
    const Bytes commands = {
        0xB1, 3,    0x01, 0x2C, 0x2D, 0xB2, 3,    0x01, 0x2C, 0x2D, 0xB3, 6,    0x01, 0x2C, 0x2D,
        0x01, 0x2C, 0x2D, 0xB4, 1,    0x07, 0xC0, 3,    0xA2, 0x02, 0x84, 0xC1, 1,    0xC5, 0xC2,
        2,    0x0A, 0x00, 0xC3, 2,    0x8A, 0x2A, 0xC4, 2,    0x8A, 0xEE, 0xC5, 1,    0x0E, 0xE0,
        16,   0x0F, 0x1A, 0x0F, 0x18, 0x2F, 0x28, 0x20, 0x22, 0x1F, 0x1B, 0x23, 0x37, 0x00, 0x07,
        0x02, 0x10, 0xE1, 16,   0x0F, 0x1B, 0x0F, 0x17, 0x33, 0x2C, 0x29, 0x2E, 0x30, 0x30, 0x39,
        0x3F, 0x00, 0x07, 0x03, 0x10, 0xF0, 1,    0x01, 0xF6, 1,    0x00, 0x3A, 1,    0x05, 0x36,
        1,    0x68, 0x00, 1,    200,  0x11, 0,    0x00, 1,    120,  0x29, 0,
    };
    EXPECT_EQ(got, join(header(), commands));
}

TEST(PanelFirmware, WaitsBeforeTheFirstCommandAreLeftOutLongOnesSplit) {
    lcdboard::display::DbiCommands commands;
    commands.waitMs(100);  // the hardware reset's
    commands.command(0x01);
    commands.waitMs(600);
    commands.command(0x2A);
    EXPECT_TRUE(commands.parameter(0x00));
    EXPECT_TRUE(commands.parameter(0x7F));
    std::string error;
    EXPECT_EQ(commands.file(error), join(header(), {0x01, 0, 0x00, 1, 255, 0x00, 1, 255, 0x00, 1,
                                                    90, 0x2A, 2, 0x00, 0x7F}));
}

TEST(PanelFirmware, RefusesWhatTheFormatCannotHold) {
    lcdboard::display::DbiCommands none;
    std::string error;
    EXPECT_FALSE(none.parameter(0x05));  // no command to belong to
    EXPECT_TRUE(none.file(error).empty());
    EXPECT_EQ(error, "no command was sent");

    lcdboard::display::DbiCommands afterWait;
    afterWait.command(0x11);
    afterWait.waitMs(5);
    EXPECT_FALSE(afterWait.parameter(0x05));  // a wait takes none

    lcdboard::display::DbiCommands many;
    many.command(0x2C);
    for (int i = 0; i < 256; ++i) {
        many.parameter(0xFF);
    }
    EXPECT_TRUE(many.file(error).empty());
    EXPECT_EQ(error, "a command with more than 255 parameters");
}

}  // namespace
