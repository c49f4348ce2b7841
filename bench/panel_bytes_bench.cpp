// SPDX-License-Identifier: MIT
// Panel bytes per second through the device layer into the emulated panel, and one full clear.
#include <benchmark/benchmark.h>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_choice.h"

namespace {

// A quiet board with the panel brought up, logging off as in a program run.
void bringUp() {
    boardsim::reset();
    boardsim::Settings settings = boardsim::settings();
    settings.keys.clear();
    boardsim::configure(settings);
    boardsim::setLogging(false);
    if (lcdboard::openBoard(lcdboard::linkedDefaultChoice())) {  // quietly
        std::abort();
    }
    LCD_Init(SCAN_DIR_DFT);
}

void BM_WriteByte(benchmark::State& state) {
    bringUp();
    LCD_SetWindows(0, 0, 128, 128);
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    uint8_t value = 0;
    for (auto _ : state) {
        DEV_SPI_WriteByte(value++);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WriteByte);

void BM_Clear(benchmark::State& state) {
    bringUp();
    Rgb565 colour = 0;
    for (auto _ : state) {
        LCD_Clear(colour++);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (11 + 128 * 128 * 2));
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
