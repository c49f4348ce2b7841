// SPDX-License-Identifier: MIT
// The kernel build's calls into the kernel for a flush of a canvas, counted by the simulated
// board's kernel door: a full frame and a 10 x 10 rectangle changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DEV_Config.h"
#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_choice.h"
#include "demo_in_process.h"
#include "kernel_door.h"

namespace {

using kerneldoor::CallKind;

double countOf(CallKind kind) {
    return static_cast<double>(
        std::count_if(kerneldoor::calls().begin(), kerneldoor::calls().end(),
                      [kind](const kerneldoor::Call& call) { return call.kind == kind; }));
}

void bringUp() {
    lcdboard::closeBoard();
    benchsupport::bringUpQuietly([] { kerneldoor::install(kerneldoor::pi4Layout()); });
    DEV_SPI_SetClockHz(15'625'000);
}

// Flushes of a canvas the panel shows, each after the change; the calls counted per flush.
template <typename Change>
void flushes(benchmark::State& state, Change change) {
    bringUp();
    auto canvas = std::make_unique<Canvas>();
    GUI_Flush(*canvas);
    DEV_Delay_ms(0);
    kerneldoor::clearCalls();
    bool odd = false;
    for (auto _ : state) {
        change(*canvas, odd);
        odd = !odd;
        GUI_Flush(*canvas);
        DEV_Delay_ms(0);  // what the backend still holds goes out
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["messages/flush"] = countOf(CallKind::SpiMessage) / n;
    state.counters["line_calls/flush"] = countOf(CallKind::LineSet) / n;
    lcdboard::closeBoard();
}

void BM_KernelCallsFullFrame(benchmark::State& state) {
    flushes(state, [](Canvas& canvas, bool odd) { canvas.fill(odd ? RED : BLUE); });
}
BENCHMARK(BM_KernelCallsFullFrame);

void BM_KernelCallsTenByTen(benchmark::State& state) {
    flushes(state, [](Canvas& canvas, bool odd) {
        canvas.fillRect({40, 40, 50, 50}, odd ? RED : BLUE);
    });
}
BENCHMARK(BM_KernelCallsTenByTen);

}  // namespace

BENCHMARK_MAIN();
