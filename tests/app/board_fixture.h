// A started simulated board with the panel brought up in the demonstration's scan way, and
// readers for what the panel received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"

inline constexpr uint8_t kMemoryWrite = 0x2C;
inline constexpr uint8_t kAddressMode = 0x36;

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { start(quietBoard()); }
    void TearDown() override { boardsim::reset(); }

    // No files, no scripted keys, no run end.
    static boardsim::Settings quietBoard() {
        boardsim::Settings settings;
        settings.out.clear();
        settings.keys.clear();
        return settings;
    }

    // Powers the board on with these settings, starts it and brings the panel up in scan way 5.
    static void start(const boardsim::Settings& settings) {
        boardsim::reset();
        boardsim::configure(settings);
        ::testing::internal::CaptureStdout();
        const int started = DEV_ModuleInit();
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(started, 0);
        LCD_Init(SCAN_DIR_DFT);
        boardsim::clearLogs();
    }
};

// The 8-bit colour the glass shows for a 16-bit one (channels widened by bit replication).
inline boardsim::Rgb888 widen(Rgb565 colour) {
    const unsigned r = colour >> 11;
    const unsigned g = (colour >> 5) & 0x3F;
    const unsigned b = colour & 0x1F;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

// Commands the panel took, in order, with the data bytes that followed each.
struct PanelCommand {
    uint8_t command;
    std::vector<uint8_t> data;
};
inline std::vector<PanelCommand> panelCommands() {
    std::vector<PanelCommand> commands;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        if (!byte.reached) {
            continue;
        }
        if (!byte.data) {
            commands.push_back({byte.wire, {}});
        } else if (!commands.empty()) {
            commands.back().data.push_back(byte.wire);
        }
    }
    return commands;
}

// The 16-bit pixels of every memory write, in the order sent.
inline std::vector<Rgb565> pixelsWritten(const std::vector<PanelCommand>& commands) {
    std::vector<Rgb565> pixels;
    for (const PanelCommand& c : commands) {
        if (c.command != kMemoryWrite) {
            continue;
        }
        for (std::size_t i = 0; i + 1 < c.data.size(); i += 2) {
            pixels.push_back(static_cast<Rgb565>(c.data[i] << 8 | c.data[i + 1]));
        }
    }
    return pixels;
}
