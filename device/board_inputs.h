// SPDX-License-Identifier: MIT
// What a backend offers beside the bcm2835 functions, for watching the board's inputs: its clock,
// and where it has them, the kernel's edge events. Every backend defines these; a program picks
// its backend at link time, so the key events choose their way through what is linked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board_inputs {

// A change of an input line's level, as the backend's kernel saw it (after its debounce).
struct Edge {
    uint8_t pin;  // BCM GPIO number
    bool high;
    uint64_t ns;  // on the backend's clock
};

// The kernel's edge detection on input lines.
struct EdgeSource {
    // Requests the eight inputs alone (no panel line, no SPI), for a program that only reads
    // keys, instead of DEV_ModuleInit; false after saying why on standard error (a line another
    // program holds names it).
    bool (*openInputs)();
    void (*closeInputs)();
    // Makes the pins inputs that report both edges, each edge taken after the line has held its
    // level for debounceUs (0: every edge). false with errno set, after saying why on standard
    // error.
    bool (*watch)(const uint8_t* pins, std::size_t count, uint32_t debounceUs);
    // Sleeps until edges come or timeoutMs passes (negative: no limit); gives at most max edges.
    // The number given, 0 when the time passed, -1 with errno set (EINTR: a signal came).
    int (*wait)(Edge* edges, std::size_t max, int timeoutMs);
    // The pins stay inputs without edge detection.
    void (*unwatch)();
};

// Nanoseconds on the backend's clock: the monotonic clock of the system, or the simulated
// board's virtual time.
uint64_t clockNs();

// The kernel's edge detection where the backend has it (the kernel build); nullptr where the
// inputs are read one by one (the register library, the simulated board).
const EdgeSource* edgeSource();

}  // namespace board_inputs
