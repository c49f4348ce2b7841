// SPDX-License-Identifier: MIT
// Brings the panel up on a fresh simulated board, as the tests that draw on it start.
#pragma once

#include <string>

#include "LCD_Driver.h"
#include "board.h"

namespace testsupport {

// The board's settings without files, without scripted keys and without an end of their own.
boardsim::Settings quietSettings();

// DEV_ModuleInit with its standard output captured (into printed, when given).
int startDevice(std::string* printed = nullptr);

// Starts the device, brings the panel up in this scan way and clears the logs. Fails the test
// when the device does not start.
void bringUpPanel(ScanWay way = SCAN_DIR_DFT);

// Resets the board, powers it on with these settings and brings the panel up in the board's
// upright scan way, logs cleared.
void bringUpOnFreshBoard(const boardsim::Settings& settings = quietSettings());

}  // namespace testsupport
