// SPDX-License-Identifier: MIT
// The drawing library into the emulated panel: points per second through GUI_DrawPoint, and a
// full screen of Font24 text on a coloured background (every cell point written), with the
// virtual time the simulated board takes for it.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "board.h"
#include "demo_in_process.h"

namespace {

using benchsupport::bringUpQuietly;

void BM_DrawPoint(benchmark::State& state) {
    bringUpQuietly();
    Coord x = 1;
    Coord y = 1;
    for (auto _ : state) {
        GUI_DrawPoint(x, y, RED, DOT_PIXEL_1X1, DOT_FILL_AROUND);
        x = x == LCD_WIDTH ? 1 : static_cast<Coord>(x + 1);
        y = x == 1 ? (y == LCD_HEIGHT ? 1 : static_cast<Coord>(y + 1)) : y;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = points of one pixel");
}
BENCHMARK(BM_DrawPoint);

// Seven Font24 cells a line at a pitch of 18, five lines of 24 rows: 35 characters.
void BM_Font24Screen(benchmark::State& state) {
    bringUpQuietly();
    std::string text;
    for (int i = 0; i < 35; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    const uint64_t startNs = boardsim::nowNs();
    for (auto _ : state) {
        GUI_DisString_EN(1, 1, text.c_str(), &Font24, BLUE, YELLOW);
    }
    const auto screens = static_cast<double>(state.iterations());
    // The simulated board's clock: what one screen takes on the wire of the real board.
    state.counters["board_ms/screen"] =
        static_cast<double>(boardsim::nowNs() - startNs) / 1e6 / screens;
    state.counters["screens/s"] = benchmark::Counter(screens, benchmark::Counter::kIsRate);
    state.counters["points/s"] = benchmark::Counter(screens * 35 * Font24.width * Font24.height,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Font24Screen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
