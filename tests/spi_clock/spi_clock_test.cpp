// SPDX-License-Identifier: MIT
// The SPI clock set in Hz: the fastest rate the divider reaches at or below it, from the model's
// core clock; on the simulated board the bytes take that clock's time, and a clock above the
// panel's rated write cycle is a protocol note.
#include <bcm2835.h>

#include <string>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_fixture.h"
#include "spi0.h"
#include "spi_clock.h"

namespace {

TEST(SpiClock, CoreClockOfEachModel) {
    struct Case {
        const char* model;
        uint32_t coreHz;
    };
    for (const Case& c : {Case{"Raspberry Pi Model B Rev 2", 250'000'000},
                          Case{"Raspberry Pi Zero W Rev 1.1", 400'000'000},
                          Case{"Raspberry Pi 2 Model B Rev 1.1", 250'000'000},
                          Case{"Raspberry Pi 3 Model B Plus Rev 1.3", 400'000'000},
                          Case{"Raspberry Pi Zero 2 W Rev 1.0", 400'000'000},
                          Case{"Raspberry Pi Compute Module 3 Plus Rev 1.0", 400'000'000},
                          Case{"Raspberry Pi 4 Model B Rev 1.4", 500'000'000},
                          Case{"Raspberry Pi 400 Rev 1.0", 500'000'000},
                          Case{"Raspberry Pi Compute Module 4 Rev 1.0", 500'000'000},
                          Case{"linux,dummy-virt", 250'000'000}, Case{"", 250'000'000}}) {
        EXPECT_EQ(spi_clock::coreHzForModel(c.model), c.coreHz) << c.model;
    }
}

// The divider gives the fastest rate at or below the one asked for: even, 2 at the least,
// 0 (65536) at the most.
TEST(SpiClock, DividerForARate) {
    struct Case {
        uint32_t hz;
        uint32_t coreHz;
        uint16_t divider;
    };
    for (const Case& c : {Case{1'953'125, 250'000'000, 128}, Case{15'625'000, 250'000'000, 16},
                          Case{15'600'000, 250'000'000, 18}, Case{31'250'000, 250'000'000, 8},
                          Case{15'625'000, 500'000'000, 32}, Case{20'000'000, 400'000'000, 20},
                          Case{125'000'000, 250'000'000, 2}, Case{900'000'000, 250'000'000, 2},
                          Case{3815, 250'000'000, 65532}, Case{3814, 250'000'000, 0},
                          Case{1, 250'000'000, 0}, Case{0, 250'000'000, 0}}) {
        const uint16_t divider = spi_clock::dividerFor(c.hz, c.coreHz);
        EXPECT_EQ(divider, c.divider) << c.hz << " Hz from " << c.coreHz;
        if (divider > 2) {
            // In exact arithmetic: core / divider <= hz < core / (divider - 2).
            EXPECT_LE(c.coreHz, uint64_t{c.hz} * divider);
            EXPECT_GT(c.coreHz, uint64_t{c.hz} * (divider - 2u)) << "the next faster one exceeds";
        }
    }
}

class ClockOnTheBoard : public testsupport::BoardTest {};

// Through the device layer on the simulated board: the divider reaches SPI0, a byte takes
// eight periods of the clock, and the rate returned is that clock.
TEST_F(ClockOnTheBoard, SetsTheDividerAndTheBytesTakeItsTime) {
    for (const uint32_t hz : {1'953'125u, 15'625'000u, 31'250'000u, 10'000'000u}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        const uint32_t coreHz = DEV_SPI_CoreClockHz();
        const uint16_t divider = spi_clock::dividerFor(hz, coreHz);
        EXPECT_EQ(DEV_SPI_SetClockHz(hz), spi_clock::rateAt(divider, coreHz));
        EXPECT_EQ(boardsim::statistics().clockDivider, divider);
        boardsim::clearLogs();
        const uint64_t before = boardsim::nowNs();
        DEV_SPI_WriteByte(0x00);
        EXPECT_EQ(boardsim::nowNs() - before,
                  boardsim::Spi0::byteNsAt(divider) + boardsim::kSpiTransferOverheadNs);
    }
}

// A clock period below the controller's rated 66 ns write cycle is noted once per setting; the
// bytes still arrive.
TEST_F(ClockOnTheBoard, AboveTheRatedWriteCycleIsANoteAndTheBytesArrive) {
    struct Case {
        uint16_t divider;
        bool noted;
    };
    for (const Case& c :
         {Case{18, false}, Case{128, false}, Case{16, true}, Case{8, true}, Case{2, true}}) {
        SCOPED_TRACE("divider " + std::to_string(c.divider));
        testsupport::bringUpOnFreshBoard();
        const uint64_t notesBefore = boardsim::panel().noteCount();
        bcm2835_spi_setClockDivider(c.divider);
        LCD_Clear(RED);
        LCD_Clear(BLUE);
        EXPECT_EQ(boardsim::panel().noteCount() - notesBefore, c.noted ? 1u : 0u);
        if (c.noted) {
            EXPECT_NE(boardsim::panel().notes().back().find(
                          "is above the controller's rated write cycle of 66 ns"),
                      std::string::npos)
                << boardsim::panel().notes().back();
        }
        EXPECT_EQ(boardsim::glass().at(5, 5), (boardsim::Rgb888{0, 0, 255}));
    }
}

}  // namespace
