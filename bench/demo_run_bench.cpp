// SPDX-License-Identifier: MIT
// The whole default demonstration on the simulated board, in-process: host CPU time per run,
// and as counters the virtual time, the panel bytes of each stage and the time those bytes take
// on the real wire at the configured SPI clock (8 clock periods of divider / 250 MHz per byte).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "board.h"
#include "demo_in_process.h"

namespace {

using benchsupport::kStageCount;
using benchsupport::kStages;

void BM_DefaultRun(benchmark::State& state) {
    if (const std::string failure = benchsupport::enterSourceFolder(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }

    std::array<boardsim::Statistics, kStageCount + 1> marks{};
    for (auto _ : state) {
        if (!benchsupport::runDefaultDemo(
                [&marks](std::size_t stage) { marks[stage] = boardsim::statistics(); })) {
            state.SkipWithError("the simulated board did not start");
            return;
        }
    }

    const double byteSeconds = 8.0 * marks[5].clockDivider / 250e6;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        const auto bytes = static_cast<double>(marks[i + 1].bytesSent - marks[i].bytesSent);
        state.counters[std::string(kStages[i]) + "_bytes"] = bytes;
        state.counters[std::string(kStages[i]) + "_wire_ms"] = bytes * byteSeconds * 1e3;
    }
    state.counters["virtual_s"] = static_cast<double>(marks[5].ns) / 1e9;
    state.counters["total_bytes"] = static_cast<double>(marks[5].bytesSent);
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
