// SPDX-License-Identifier: MIT
// Text into a canvas in host time: a line of the panel at 16 pixels, a paragraph wrapped and
// centred, a CJK line through the fallback face, and 130,000 characters at 1000 pixels, almost
// all of which fall outside the panel and are not rendered.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "LCD_Canvas.h"
#include "canvas_text.h"

namespace {

void drawInto(benchmark::State& state, const media::TextBox& box, const std::string& text,
              unsigned size) {
    media::CanvasFont font;
    auto canvas = std::make_unique<Canvas>(WHITE);
    font.draw(*canvas, box, text, size, BLUE);  // the fallback face found and opened once
    for (auto _ : state) {
        const media::TextResult result = font.draw(*canvas, box, text, size, BLUE);
        benchmark::DoNotOptimize(result.width);
    }
}

void BM_Line16(benchmark::State& state) {
    drawInto(state, {.x = 2, .y = 2}, "Backup done 12:45", 16);
}
BENCHMARK(BM_Line16)->Unit(benchmark::kMicrosecond);

void BM_ParagraphWrappedCentred(benchmark::State& state) {
    drawInto(state, {.x = 2, .y = 2, .width = 124, .wrap = true, .align = media::Align::Centre},
             "The quick brown fox jumps over the lazy dog, twice: the quick brown fox jumps over "
             "the lazy dog.",
             14);
}
BENCHMARK(BM_ParagraphWrappedCentred)->Unit(benchmark::kMicrosecond);

void BM_CjkThroughTheFallback(benchmark::State& state) {
    drawInto(state, {.x = 2, .y = 2}, "\u4f60\u597d\u4e16\u754c \u6771\u4eac", 24);
}
BENCHMARK(BM_CjkThroughTheFallback)->Unit(benchmark::kMicrosecond);

void BM_ManyLargeCharacters(benchmark::State& state) {
    drawInto(state, {.x = 2, .y = 2}, std::string(130'000, 'x'), 1000);
}
BENCHMARK(BM_ManyLargeCharacters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
