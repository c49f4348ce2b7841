// SPDX-License-Identifier: MIT
// What the kernel's drivers do to the simulated machine: line directions and levels, SPI0's
// settings and bytes, and time passing in a sleep. Line numbers are BCM GPIO numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kerneldoor::machine {

// The run starts when the program first opens a GPIO chip, as the bcm2835 door starts it at
// the library's start; false when it cannot (the run has said why).
bool startRun();
// Every node of the run closed after SPI0 carried the program's settings: the run ends, as at
// the library's close.
void endRun();

void setInput(uint8_t pin);
// A line let go: the SoC's pin controller makes it an input, and it sits at the level its pull
// gives it, which the machine sees as that level driven onto the line.
void holdAtPull(uint8_t pin, bool high);
void setOutput(uint8_t pin, bool high);
void setLevel(uint8_t pin, bool high);
bool level(uint8_t pin);

// The kernel's SPI0 driver as at boot: its lines given to the controller, CE0 active low.
void startSpi();
void setSpiMode(uint8_t mode);
void setSpiRate(uint32_t hz);
// One frame with chip select asserted once; receive (which may be transmit) gets what came
// back: zeros, as nothing drives MISO on this board.
void sendFrame(const uint8_t* transmit, uint8_t* receive, std::size_t length);

void sleepMs(uint32_t ms);

// Virtual time, and the program waiting in a kernel call (no pause of the program's).
uint64_t nowNs();
void waitNs(uint64_t ns);
// Whether time is paced to the wall clock; a wait then passes one tick at a time.
bool paced();
inline constexpr uint64_t kTickNs = 1'000'000;
// When the run next changes something on its own (a scripted key, its end); UINT64_MAX: never.
uint64_t nextWakeNs();
// onChange hears of every change of a line's level from outside (keys held and let go), at the
// moment it happens.
void watchOutsideLevels(void (*onChange)(uint8_t pin, bool high));

// The run's settings that stand for faults of the kernel build's start: a user outside the
// groups gpio and spi (BOARDSIM_ROOT=0: the chips and spidev deny it) and a start that fails
// (BOARDSIM_FAIL_INIT=1: the header's chip refuses the board's lines). Read once, as the
// bcm2835 door reads them at the library's start; a malformed one ends the process.
struct StartFaults {
    bool withoutGroups = false;
    bool failedStart = false;
};
StartFaults startFaults();
// Says on standard error that the start fails by the run's setting.
void noteFailedStart();

}  // namespace kerneldoor::machine
