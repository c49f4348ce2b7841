// SPDX-License-Identifier: MIT
// The kernel build's calls into the kernel, counted by the simulated board's kernel door: calls
// per panel byte over the default run beside the floor of this wiring (one message per run of
// bytes at one data/command level, split at spidev's buffer size, and one line call per level
// change), messages per LCD_Clear, and the default run's drawing time projected for a Pi 4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_choice.h"
#include "demo_in_process.h"
#include "kernel_door.h"

namespace {

using kerneldoor::CallKind;

// Assumed costs on a Pi 4 (Cortex-A72 at 1.5 GHz, Raspberry Pi OS kernel): one spidev message
// of a few bytes (system call, copy, spi_sync on the SoC's controller, completion) and one GPIO
// character-device ioctl. They are estimates to project with, not measurements.
constexpr double kMessageUs = 15.0;
constexpr double kLineCallUs = 2.0;
constexpr double kByteWireUs = 8.0 * 128 / 250.0;  // 8 clock periods at 250 MHz / 128

std::size_t countOf(CallKind kind) {
    return static_cast<std::size_t>(
        std::count_if(kerneldoor::calls().begin(), kerneldoor::calls().end(),
                      [kind](const kerneldoor::Call& call) { return call.kind == kind; }));
}

// The floor from what the panel received: a message per run of one level (split at bufsiz)
// and a line call per change of level.
std::size_t floorCalls(const std::vector<boardsim::ByteRecord>& bytes, std::size_t bufsiz) {
    std::size_t calls = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end].data == bytes[start].data) {
            ++end;
        }
        calls += (end - start + bufsiz - 1) / bufsiz + (start > 0 ? 1 : 0);
        start = end;
    }
    return calls;
}

void BM_KernelCallsDefaultRun(benchmark::State& state) {
    if (const std::string failure = benchsupport::enterSourceFolder(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        lcdboard::closeBoard();
        kerneldoor::install(kerneldoor::pi4Layout());
        const bool started = benchsupport::runDefaultDemo([](std::size_t stage) {
            if (stage == 0) {
                boardsim::setLogging(true);
            }
        });
        if (!started) {
            state.SkipWithError("the kernel build did not start");
            return;
        }
    }
    const auto bytes = static_cast<double>(boardsim::statistics().bytesSent);
    const auto messages = static_cast<double>(countOf(CallKind::SpiMessage));
    const auto lineCalls =
        static_cast<double>(countOf(CallKind::LineSet) + countOf(CallKind::LineConfig));
    const double calls = messages + lineCalls;
    state.counters["panel_bytes"] = bytes;
    state.counters["messages"] = messages;
    state.counters["line_calls"] = lineCalls;
    state.counters["line_reads"] = static_cast<double>(countOf(CallKind::LineGet));
    state.counters["calls_per_byte"] = calls / bytes;
    state.counters["floor_per_byte"] =
        static_cast<double>(floorCalls(boardsim::byteLog(), 4096)) / bytes;
    const double wireMs = bytes * kByteWireUs / 1e3;
    state.counters["pi4_wire_ms"] = wireMs;
    state.counters["pi4_projected_ms"] =
        wireMs + (messages * kMessageUs + lineCalls * kLineCallUs) / 1e3;
    state.counters["pi4_call_per_byte_port_ms"] = wireMs + bytes * (kMessageUs + kLineCallUs) / 1e3;
    lcdboard::closeBoard();
}
BENCHMARK(BM_KernelCallsDefaultRun)->Unit(benchmark::kMillisecond)->Iterations(1);

// Messages per LCD_Clear at spidev's default buffer size and at a raised one.
void BM_KernelLcdClear(benchmark::State& state) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.bufsiz = static_cast<unsigned>(state.range(0));
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::setLogging(false);
    kerneldoor::install(layout);
    if (lcdboard::openBoard(lcdboard::linkedDefaultChoice())) {
        state.SkipWithError("the kernel build did not start");
        return;
    }
    LCD_Init(SCAN_DIR_DFT);
    DEV_Delay_ms(0);
    kerneldoor::clearCalls();
    for (auto _ : state) {
        LCD_Clear(0xFFFF);
        DEV_Delay_ms(0);
    }
    state.counters["messages_per_clear"] = benchmark::Counter(
        static_cast<double>(countOf(CallKind::SpiMessage)), benchmark::Counter::kAvgIterations);
    state.counters["line_calls_per_clear"] = benchmark::Counter(
        static_cast<double>(countOf(CallKind::LineSet)), benchmark::Counter::kAvgIterations);
    kerneldoor::clearCalls();
    lcdboard::closeBoard();
}
BENCHMARK(BM_KernelLcdClear)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
