// SPDX-License-Identifier: MIT
// What watching a run costs: a recorded frame, a terminal drawing, the report per command.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "gif_recorder.h"
#include "run_report.h"
#include "terminal_screen.h"

namespace {

using boardsim::GlassImage;

// A glass that changes a band of rows at every step, like a picture being drawn.
GlassImage picture(unsigned step) {
    // Rows before (step * 8) % kGlassHeight get a gradient and the others white, so step 0 is all
    // white and step 1 draws rows 0 to 7. The step is also the blue value, which tells apart drawn
    // bands of equal height.
    GlassImage glass;
    for (unsigned v = 0; v < boardsim::kGlassHeight; ++v) {
        for (unsigned u = 0; u < boardsim::kGlassWidth; ++u) {
            const bool drawn = v < (step * 8) % boardsim::kGlassHeight;
            glass.pixels[v * boardsim::kGlassWidth + u] =
                drawn ? boardsim::Rgb888{static_cast<uint8_t>(u * 2), static_cast<uint8_t>(v * 2),
                                         static_cast<uint8_t>(step)}
                      : boardsim::Rgb888{255, 255, 255};
        }
    }
    return glass;
}

void RecordChangingFrame(benchmark::State& state) {
    std::FILE* out = std::tmpfile();
    boardsim::GifRecorder recorder;
    std::string error;
    // Without a file, || skips open and error stays empty, which is why the message below is
    // chosen by out.
    if (out == nullptr || !recorder.open(out, "a temporary file", error)) {
        state.SkipWithError(out == nullptr ? "no temporary file" : error.c_str());
        if (out != nullptr) {
            std::fclose(out);
        }
        return;
    }
    // Built before the timed loop, so that drawing the pictures is not measured.
    std::vector<GlassImage> frames;
    for (unsigned step = 0; step < 16; ++step) {
        frames.push_back(picture(step));
    }
    uint64_t ns = 0;
    std::size_t at = 0;
    for (auto _ : state) {
        recorder.sample(ns, frames[at++ % frames.size()]);
        // Time moves on by one sampling interval per pass, so a sample comes exactly one interval
        // after the one before.
        ns += boardsim::GifRecorder::kSampleIntervalNs;
    }
    // The recorder was opened on out, so it has to finish before the file is closed.
    recorder.finish(ns, frames.front(), error);
    std::fclose(out);
}
BENCHMARK(RecordChangingFrame);

void DrawTerminalFull(benchmark::State& state) {
    const GlassImage glass = picture(9);
    boardsim::TerminalScreen screen;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = screen.draw(glass, "status", 140, 70, true).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(DrawTerminalFull);

void ReportCommand(benchmark::State& state) {
    boardsim::RunReport report([] { return 128u; });
    report.start("bring-up", 0);
    uint64_t ns = 0;
    for (auto _ : state) {
        report.onPixel();
        // The time goes up before the call: the first command comes at 1000 ns, the second at
        // 2000, each after one pixel.
        report.onCommand(ns += 1000, 0x2C, {}, 2);
    }
    // One item is one command with its pixel, so the rate shown is commands per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReportCommand);

}  // namespace

BENCHMARK_MAIN();
