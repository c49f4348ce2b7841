// SPDX-License-Identifier: MIT
// The flush through the kernel build's functions: spidev messages never above the driver's
// buffer size, and the glass equal to the canvas; the SPI clock set in Hz as spidev's speed.
#include "board_choice.h"

#include <linux/spi/spidev.h>

#include <optional>
#include <vector>

#include "DEV_Config.h"
#include "LCD_GUI.h"
#include "board.h"
#include "canvas_fixture.h"
#include "kernel_door.h"
#include "panel_bring_up.h"
#include "panel_log.h"
#include "spi_clock.h"

namespace {

// Runs the kernel build against a simulated set of kernel devices and inspects the calls it makes.
// Each test installs a device layout, with or without a stated spidev buffer size, before the
// panel is brought up. One test looks at the speed setting, the others at the length of the
// messages that carry a flush. The call list is cleared just before the step under test, so set-up
// calls don't count.
struct BufferCase {
    const char* name;
    std::optional<unsigned> bufsiz;
    unsigned limit;  // what the driver takes at most
};

class KernelBuild : public ::testing::Test {
  protected:
    void TearDown() override {
        lcdboard::closeBoard();
        boardsim::reset();
    }
    static void bringUp(std::optional<unsigned> bufsiz = std::nullopt) {
        lcdboard::closeBoard();
        boardsim::reset();
        boardsim::configure(testsupport::quietSettings());
        kerneldoor::Layout layout = kerneldoor::pi4Layout();
        layout.bufsiz = bufsiz;
        kerneldoor::install(layout);
        testsupport::bringUpPanel();
    }
};

// The kernel backend gives spidev the rate asked for in hertz, as it is (the kernel's SPI driver
// divides down to the fastest its controller has at or below it), and returns what spidev holds.
TEST_F(KernelBuild, ClockIsSpidevsSpeed) {
    bringUp();
    for (const uint32_t hz : {15'000'000u, 15'625'000u, 31'250'000u, 1'953'125u}) {
        kerneldoor::clearCalls();
        EXPECT_EQ(DEV_SPI_SetClockHz(hz), hz);
        std::vector<kerneldoor::Call> settings;
        for (const kerneldoor::Call& call : kerneldoor::calls()) {
            if (call.kind == kerneldoor::CallKind::SpiSetting) {
                settings.push_back(call);
            }
        }
        EXPECT_EQ(settings, (std::vector<kerneldoor::Call>{{kerneldoor::CallKind::SpiSetting,
                                                            SPI_IOC_WR_MAX_SPEED_HZ, hz, 0}}))
            << hz << " Hz";
    }
}

class KernelFlush : public KernelBuild, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(KernelFlush, MessagesStayWithinTheBufferSize) {
    bringUp(GetParam().bufsiz);
    auto canvas = canvastest::newCanvas(0xBEEF);
    GUI_DrawInto(canvas.get());
    GUI_DrawCircle(64, 64, 40, RED, DRAW_FULL, DOT_PIXEL_1X1);
    GUI_DisString_EN(10, 10, "kernel", &Font16, WHITE, BLUE);
    GUI_DrawInto(nullptr);

    for (int flush = 0; flush < 2; ++flush) {
        // Pushes out bytes still held from earlier work, so they aren't counted as part of this
        // flush.
        DEV_Delay_ms(0);
        boardsim::clearLogs();
        kerneldoor::clearCalls();
        GUI_Flush(*canvas);
        DEV_Delay_ms(0);  // sends what the backend still holds
        uint64_t sent = 0;
        for (const kerneldoor::Call& call : kerneldoor::calls()) {
            if (call.kind == kerneldoor::CallKind::SpiMessage) {
                EXPECT_LE(call.a, GetParam().limit);
                EXPECT_EQ(call.result, 0);
                sent += call.a;
            }
        }
        // The first flush sends a full window, 11 bytes of commands and ranges plus 128 x 128 x 2
        // of pixels. The second finds no change and sends nothing.
        EXPECT_EQ(sent, flush == 0 ? 11u + 32768u : 0u);
        const boardsim::GlassImage glass = boardsim::glass();
        for (Coord v = 0; v < Canvas::kHeight; ++v) {
            for (Coord u = 0; u < Canvas::kWidth; ++u) {
                ASSERT_EQ(glass.at(u, v), testsupport::widen(canvas->at(u, v)));
            }
        }
    }
}

// Without a stated size the limit is 4096. A limit of 1000 doesn't divide the 32,768 pixel bytes:
// 32 full messages leave 768 bytes over, so a shorter last piece is needed.
INSTANTIATE_TEST_SUITE_P(Bufsiz, KernelFlush,
                         ::testing::Values(BufferCase{"Default", std::nullopt, 4096},
                                           BufferCase{"Page", 4096, 4096},
                                           BufferCase{"Large", 65536, 65536},
                                           BufferCase{"Odd", 1000, 1000}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
