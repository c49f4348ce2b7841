// SPDX-License-Identifier: MIT
// The kernel backend's clock per model: the rate asked for goes to spidev as it is, on every
// model (the kernel's SPI driver divides the model's core clock itself), and the rate returned
// is the one spidev holds.
#include <linux/spi/spidev.h>

#include <gtest/gtest.h>

#include "DEV_Config.h"
#include "board.h"
#include "board_choice.h"
#include "case_name.h"
#include "clock_models.h"
#include "panel_bring_up.h"

namespace {

class KernelClock : public ::testing::TestWithParam<clocktest::Model> {
  protected:
    void TearDown() override { lcdboard::closeBoard(); }
};

// spidev's speed: the last rate written to it.
uint32_t spidevSpeed() {
    uint32_t speed = 0;
    for (const kerneldoor::Call& call : kerneldoor::calls()) {
        if (call.kind == kerneldoor::CallKind::SpiSetting && call.a == SPI_IOC_WR_MAX_SPEED_HZ) {
            speed = call.b;
        }
    }
    return speed;
}

TEST_P(KernelClock, IsSpidevsSpeedAsAsked) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(GetParam().layout);
    ASSERT_FALSE(lcdboard::openBoard(lcdboard::BoardChoice::Kernel));
    EXPECT_EQ(spidevSpeed(), 1'953'125u) << "the board's rate at the start";
    for (const uint32_t asked : {15'000'000u, 8'000'000u, 31'250'000u, 100'000u}) {
        SCOPED_TRACE(std::to_string(asked) + " Hz");
        const uint32_t returned = DEV_SPI_SetClockHz(asked);
        EXPECT_EQ(returned, asked);
        EXPECT_EQ(spidevSpeed(), returned);
    }
    EXPECT_EQ(DEV_LastError(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Models, KernelClock, ::testing::ValuesIn(clocktest::models()),
                         testsupport::CaseName());

}  // namespace
