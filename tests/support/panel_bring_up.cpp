// SPDX-License-Identifier: MIT
#include "panel_bring_up.h"

#include <gtest/gtest.h>

#include "DEV_Config.h"

namespace testsupport {

boardsim::Settings quietSettings() {
    boardsim::Settings settings;
    settings.out.clear();
    settings.keys.clear();
    // The latest end the script allows, so that a test finishes before the board ends by itself.
    settings.endMs = boardsim::kMaxScriptMs;
    return settings;
}

int startDevice(std::string* printed) {
    ::testing::internal::CaptureStdout();
    const int result = DEV_ModuleInit();
    // Fetched even when the caller wants no text, because this call also ends the capture and
    // restores stdout.
    const std::string text = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr) {
        *printed = text;
    }
    return result;
}

void bringUpPanel(ScanWay way) {
    // A failed assertion returns from this function only, skipping LCD_Init; the caller carries on
    // unless it checks for a fatal failure.
    ASSERT_EQ(startDevice(), 0);
    LCD_Init(way);
    boardsim::clearLogs();
}

void bringUpOnFreshBoard(const boardsim::Settings& settings) {
    boardsim::reset();
    boardsim::configure(settings);
    bringUpPanel(SCAN_DIR_DFT);
}

}  // namespace testsupport
