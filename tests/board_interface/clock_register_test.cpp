// SPDX-License-Identifier: MIT
// The register backend's clock per model: the divider of the model's core clock (250 MHz on the
// Pi 1 and 2, 400 MHz on the Pi 3 and the Zeros, 500 MHz on the Pi 4) for the fastest rate at or
// below the one asked, reaching the controller, and that rate returned. The model comes from the
// device tree the kernel door shows; the bcm2835 functions are the simulated board's.
#include <gtest/gtest.h>

#include "DEV_Config.h"
#include "board.h"
#include "board_choice.h"
#include "clock_models.h"
#include "panel_bring_up.h"

namespace {

struct Expected {
    const char* model;
    uint32_t asked;
    uint16_t divider;
    uint32_t rate;
};

TEST(RegisterClock, IsTheDividerOfTheModelsCoreClock) {
    const Expected cases[] = {
        {"Pi2", 15'000'000, 18, 13'888'888},    {"Pi2", 8'000'000, 32, 7'812'500},
        {"Pi3", 15'000'000, 28, 14'285'714},    {"Pi3", 8'000'000, 50, 8'000'000},
        {"Pi4", 15'000'000, 34, 14'705'882},    {"Pi4", 8'000'000, 64, 7'812'500},
        {"Zero2W", 15'000'000, 28, 14'285'714}, {"Zero2W", 8'000'000, 50, 8'000'000},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.asked) + " Hz");
        lcdboard::closeBoard();
        boardsim::reset();
        boardsim::configure(testsupport::quietSettings());
        for (const clocktest::Model& model : clocktest::models()) {
            if (std::string(model.name) == c.model) {
                kerneldoor::install(model.layout);
            }
        }
        ASSERT_FALSE(lcdboard::openBoard(lcdboard::BoardChoice::Register));
        EXPECT_EQ(DEV_SPI_SetClockHz(c.asked), c.rate);
        EXPECT_EQ(boardsim::statistics().clockDivider, c.divider);
        lcdboard::closeBoard();
    }
}

}  // namespace
