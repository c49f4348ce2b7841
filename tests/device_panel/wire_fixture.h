// SPDX-License-Identifier: MIT
// A powered-on simulated board and readers that turn its logs into short text, so that a test
// can compare what went over the wire with the sequence it expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_fixture.h"
#include "panel_bring_up.h"

namespace wire {

// "c2A" a command byte, "d00" a data byte; a byte that did not reach the panel is prefixed "!".
std::string byteText(const boardsim::ByteRecord& byte);
// "w25=1" a line write, "f8=1" a function select, "r6=1" a read, "delay 100", or the name of a
// SPI call with its values ("bitorder 1", "divider 128", ...).
std::string callText(const boardsim::CallRecord& call);

// The byte log as text.
std::vector<std::string> bytes();
// Calls and bytes merged in the order they happened.
std::vector<std::string> events();

// A command and its parameter bytes as the panel should receive them.
struct Command {
    uint8_t command;
    std::vector<uint8_t> parameters;
};
std::vector<std::string> expectedBytes(std::initializer_list<Command> commands);
// The same with each parameter byte after its own write of the data/command line, as the driver
// sends single parameters.
std::vector<std::string> expectedEvents(const std::vector<Command>& commands);

// The window bytes of LCD_SetWindows: column range, row range, memory write.
std::vector<std::string> windowBytes(uint8_t x0, uint8_t x1, uint8_t y0, uint8_t y1);

// A quiet board, and the driver's display record cleared before and after.
class WireTest : public testsupport::QuietBoardTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // DEV_ModuleInit with its standard output captured.
    static int startDevice(std::string* out = nullptr) { return testsupport::startDevice(out); }
    // Device started and the panel brought up in scan way, logs cleared.
    static void bringUp(ScanWay way) { testsupport::bringUpPanel(way); }
};

}  // namespace wire
