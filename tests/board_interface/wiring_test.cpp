// SPDX-License-Identifier: MIT
// The board's one table of its wiring and the simulated machine's own (which models the
// hardware, so it keeps one of its own): they agree line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "board_wiring.h"
#include "wiring.h"

namespace {

using lcdboard::kBoardWiring;
using lcdboard::LineUse;

TEST(Wiring, TheMachineHasTheBoardsInputsInTheSameOrder) {
    ASSERT_EQ(lcdboard::kInputLineCount, boardsim::kInputLines.size());
    for (std::size_t i = 0; i < boardsim::kInputLines.size(); ++i) {
        const lcdboard::BoardLine& line = kBoardWiring[lcdboard::kFirstInputLine + i];
        SCOPED_TRACE(line.role);
        EXPECT_EQ(line.use, LineUse::Input);
        EXPECT_EQ(line.gpio, boardsim::kInputLines[i].pin);
        EXPECT_EQ(std::string_view(line.key), boardsim::kInputLines[i].name);
        EXPECT_EQ(KEY_InputPin(static_cast<KeyInput>(i)), line.gpio);
        EXPECT_EQ(KEY_InputName(static_cast<KeyInput>(i)), boardsim::kInputLines[i].name);
    }
}

TEST(Wiring, TheMachineHasThePanelsLinesAndSpi0) {
    EXPECT_EQ(lcdboard::kPanelDcGpio, boardsim::kDataCommandPin);
    EXPECT_EQ(lcdboard::kPanelResetGpio, boardsim::kResetPin);
    EXPECT_EQ(lcdboard::kBacklightGpio, boardsim::kBacklightPin);
    EXPECT_EQ(lcdboard::kPanelCsGpio, boardsim::kCe0Pin);
    for (const lcdboard::BoardLine& line : kBoardWiring) {
        const bool spi0 = std::find(boardsim::kSpi0Pins.begin(), boardsim::kSpi0Pins.end(),
                                    line.gpio) != boardsim::kSpi0Pins.end();
        EXPECT_EQ(spi0, line.use == LineUse::Spi) << "GPIO " << line.gpio;
    }
}

// Every line once, every header pin once, and the device layer's names are the table's.
TEST(Wiring, NamesEachLineAndPinOnce) {
    for (std::size_t i = 0; i < kBoardWiring.size(); ++i) {
        for (std::size_t j = i + 1; j < kBoardWiring.size(); ++j) {
            EXPECT_NE(kBoardWiring[i].gpio, kBoardWiring[j].gpio);
            EXPECT_NE(kBoardWiring[i].pin, kBoardWiring[j].pin);
        }
    }
    EXPECT_EQ(lcdboard::boardLine(PIN_PANEL_DC)->pin, 22);
    EXPECT_EQ(lcdboard::boardLine(PIN_PANEL_RESET)->pin, 13);
    EXPECT_EQ(lcdboard::boardLine(PIN_BACKLIGHT)->pin, 18);
    EXPECT_EQ(lcdboard::boardLine(PIN_PANEL_CS)->pin, 24);
    EXPECT_EQ(lcdboard::boardLine(PIN_KEY3)->pin, 36);
    EXPECT_EQ(lcdboard::boardLine(PIN_JOY_PRESS)->pin, 33);
}

}  // namespace
