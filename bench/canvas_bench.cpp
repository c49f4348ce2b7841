// SPDX-License-Identifier: MIT
// Frames through a canvas on the simulated board, in its virtual time (what the wire of the real
// board takes) and in host time: a full frame at three clocks beside the bus's bound, a screen of
// Font24 text, a small change, and drawing a screen of text into the canvas.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DEV_Config.h"
#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "animation_frame.h"
#include "board.h"
#include "demo_in_process.h"

namespace {

using benchsupport::bringUpQuietly;

// Seven Font24 cells a line at a pitch of 18, five lines of 24 rows: 35 characters, as
// gui_bench draws them directly.
std::string font24Screen() {
    std::string text;
    for (int i = 0; i < 35; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    return text;
}

constexpr uint32_t kFrameBytes = 128 * 128 * 2;

// A full frame in a new colour each time, flushed: one window and 32,768 bytes.
void BM_FullFrame(benchmark::State& state) {
    bringUpQuietly();
    const auto hz = static_cast<uint32_t>(state.range(0));
    const uint32_t rate = DEV_SPI_SetClockHz(hz);
    auto canvas = std::make_unique<Canvas>();
    GUI_Flush(*canvas);
    Rgb565 colour = 0;
    const uint64_t startNs = boardsim::nowNs();
    for (auto _ : state) {
        canvas->fill(colour);
        colour = static_cast<Rgb565>(colour + 0x0841);
        GUI_Flush(*canvas);
    }
    const double frameNs =
        static_cast<double>(boardsim::nowNs() - startNs) / static_cast<double>(state.iterations());
    const double fps = 1e9 / frameNs;
    const double boundFps = rate / 8.0 / kFrameBytes;
    state.counters["clock_MHz"] = rate / 1e6;
    state.counters["board_ms/frame"] = frameNs / 1e6;
    state.counters["fps"] = fps;
    state.counters["of_bound"] = fps / boundFps;
}
BENCHMARK(BM_FullFrame)->Arg(1'953'125)->Arg(15'625'000)->Arg(31'250'000);

// The screen of Font24 text on a coloured background, through the canvas; colours swap each
// time so that every cell changes.
void BM_Font24ScreenFlushed(benchmark::State& state) {
    bringUpQuietly();
    const uint32_t rate = DEV_SPI_SetClockHz(static_cast<uint32_t>(state.range(0)));
    const std::string text = font24Screen();
    auto canvas = std::make_unique<Canvas>();
    GUI_Flush(*canvas);
    bool swap = false;
    uint64_t windows = 0;
    const uint64_t startNs = boardsim::nowNs();
    for (auto _ : state) {
        GUI_DrawInto(canvas.get());
        GUI_DisString_EN(1, 1, text.c_str(), &Font24, swap ? YELLOW : BLUE, swap ? BLUE : YELLOW);
        GUI_DrawInto(nullptr);
        windows += GUI_Flush(*canvas).windows;
        swap = !swap;
    }
    const auto screens = static_cast<double>(state.iterations());
    state.counters["clock_MHz"] = rate / 1e6;
    state.counters["board_ms/screen"] =
        static_cast<double>(boardsim::nowNs() - startNs) / 1e6 / screens;
    state.counters["windows/screen"] = static_cast<double>(windows) / screens;
}
BENCHMARK(BM_Font24ScreenFlushed)->Arg(1'953'125)->Arg(15'625'000)->Unit(benchmark::kMillisecond);

// A 10 x 10 rectangle changed on a canvas the panel shows: the bytes on the wire and the
// transfer calls per flush.
void BM_TenByTenChanged(benchmark::State& state) {
    bringUpQuietly();
    DEV_SPI_SetClockHz(15'625'000);
    auto canvas = std::make_unique<Canvas>();
    GUI_Flush(*canvas);
    bool red = false;
    const boardsim::Statistics before = boardsim::statistics();
    for (auto _ : state) {
        canvas->fillRect({40, 40, 50, 50}, red ? RED : BLUE);
        red = !red;
        GUI_Flush(*canvas);
    }
    const boardsim::Statistics after = boardsim::statistics();
    const auto flushes = static_cast<double>(state.iterations());
    state.counters["bytes/flush"] =
        static_cast<double>(after.bytesSent - before.bytesSent) / flushes;
    state.counters["board_us/flush"] = static_cast<double>(after.ns - before.ns) / 1e3 / flushes;
}
BENCHMARK(BM_TenByTenChanged);

// The animation of examples/animation, each frame drawn whole (cleared, then drawn) and
// flushed: what goes on the wire a frame once the first frame is shown.
void BM_AnimationFrameDrawnWhole(benchmark::State& state) {
    bringUpQuietly();
    DEV_SPI_SetClockHz(15'625'000);
    auto canvas = std::make_unique<Canvas>(BLACK);
    uint32_t frame = 0;
    animation::drawFrame(*canvas, frame++, "-- fps");
    GUI_Flush(*canvas);
    uint64_t windows = 0;
    const boardsim::Statistics before = boardsim::statistics();
    for (auto _ : state) {
        animation::drawFrame(*canvas, frame++, "-- fps");
        windows += GUI_Flush(*canvas).windows;
    }
    const boardsim::Statistics after = boardsim::statistics();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["bytes/frame"] =
        static_cast<double>(after.bytesSent - before.bytesSent) / frames;
    state.counters["windows/frame"] = static_cast<double>(windows) / frames;
    state.counters["board_ms/frame"] = static_cast<double>(after.ns - before.ns) / 1e6 / frames;
}
BENCHMARK(BM_AnimationFrameDrawnWhole);

// The planner's hard case: every other pixel of every row changed at random, more groups than
// a flush plans windows for; host time per flush beside the bytes it sends.
void BM_ScatteredChanges(benchmark::State& state) {
    bringUpQuietly();
    DEV_SPI_SetClockHz(15'625'000);
    auto canvas = std::make_unique<Canvas>(BLACK);
    GUI_Flush(*canvas);
    uint32_t seed = 1;
    uint64_t windows = 0;
    const boardsim::Statistics before = boardsim::statistics();
    for (auto _ : state) {
        for (int y = 0; y < Canvas::kHeight; ++y) {
            for (int x = 0; x < Canvas::kWidth; x += 2) {
                seed = seed * 1'103'515'245u + 12'345u;
                if ((seed >> 16) % 5 == 0) {
                    canvas->set(x, y, static_cast<Rgb565>(seed >> 8));
                }
            }
        }
        windows += GUI_Flush(*canvas).windows;
    }
    const boardsim::Statistics after = boardsim::statistics();
    const auto flushes = static_cast<double>(state.iterations());
    state.counters["bytes/flush"] =
        static_cast<double>(after.bytesSent - before.bytesSent) / flushes;
    state.counters["windows/flush"] = static_cast<double>(windows) / flushes;
}
BENCHMARK(BM_ScatteredChanges)->Unit(benchmark::kMicrosecond);

// Host time only: the screen of Font24 text drawn into a canvas, without a flush.
void BM_Font24ScreenIntoCanvas(benchmark::State& state) {
    const std::string text = font24Screen();
    auto canvas = std::make_unique<Canvas>();
    GUI_DrawInto(canvas.get());
    bool swap = false;
    for (auto _ : state) {
        GUI_DisString_EN(1, 1, text.c_str(), &Font24, swap ? YELLOW : BLUE, swap ? BLUE : YELLOW);
        swap = !swap;
        benchmark::DoNotOptimize(canvas->at(5, 5));
    }
    GUI_DrawInto(nullptr);
    state.counters["screens/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Font24ScreenIntoCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
