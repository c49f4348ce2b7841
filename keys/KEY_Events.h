// SPDX-License-Identifier: MIT
// Key events: the joystick and the three keys as presses, releases and repeats, debounced, each
// with its time. Works over whichever backend the program links: the kernel build sleeps in the
// kernel until its edge detection reports a change; the register library and the simulated board
// have their inputs read at a fixed period with the same debounce rule.
//
//   KEY_EventsStart(nullptr);          // after DEV_ModuleInit, with the default settings
//   KeyEvent event;
//   while (KEY_WaitEvent(&event, 1000) >= 0) { ... }
//   KEY_EventsStop();
//
// No memory is taken from the heap; the state is one global record, used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// In the key panel's polling order.
enum class KeyInput : uint8_t { Up, Down, Left, Right, Press, Key1, Key2, Key3 };
inline constexpr std::size_t KEY_INPUT_COUNT = 8;

struct KeyEvent {
    KeyInput input;
    bool pressed;     // true for a press and its repeats, false for the release
    bool repeat;      // an auto-repeat of an input still held
    uint64_t timeNs;  // when the change was taken (after the debounce), on the backend's clock
};

// The ranges of the settings, each from 0 to its maximum.
inline constexpr uint32_t KEY_DEBOUNCE_MAX_MS = 1000;
inline constexpr uint32_t KEY_REPEAT_DELAY_MAX_MS = 10'000;
inline constexpr uint32_t KEY_REPEAT_RATE_MAX = 1000;  // a repeat each millisecond

struct KeyEventSettings {
    // A change counts once the line has held its new level this long; 0 takes every change.
    uint32_t debounceMs = 5;
    // A held input repeats after repeatDelayMs, then repeatPerSecond times a second; either 0:
    // no repeats.
    uint32_t repeatDelayMs = 500;
    uint32_t repeatPerSecond = 10;
    // The joystick's directions turn with the panel's scan way (sLCD_DIS), so that up is up in
    // the picture the program draws; off: they are the board's own directions.
    bool followScanWay = false;
};

// The period at which the inputs are read where the backend has no edge events.
inline constexpr uint32_t KEY_POLL_PERIOD_MS = 1;

// For a program that only reads keys, on the kernel build: requests the eight inputs alone
// instead of DEV_ModuleInit (no panel line, no SPI, so no group spi), without printing
// anything. 0 on success; -1 after saying why on standard error (another program holds a
// line), or on a backend without the kernel's edge events (errno ENOTSUP: use
// DEV_ModuleInit there).
int KEY_InputsOpen();
// Releases what KEY_InputsOpen requested (KEY_EventsStop first).
void KEY_InputsClose();

// Starts watching the eight inputs (settings nullptr: the defaults), after DEV_ModuleInit; an
// input already held at the start gives no press. 0 on success; -1 with errno EINVAL and
// nothing changed when a setting is outside its range; -1 with ENODEV when the board is not
// open (before DEV_ModuleInit, after DEV_ModuleExit); -1 when the backend refused, after saying
// why on standard error. Starting again takes the new settings.
int KEY_EventsStart(const KeyEventSettings* settings);
// Waits at most timeoutMs (negative: without limit) for the next event. 1 with the event, 0
// when none came in time, -1 when waiting failed (errno; EINTR: a signal the program catches
// came, call again; EINVAL: not started; ENODEV: the board was closed, which ends the watch).
// A repeat due at the moment of a release is not given.
int KEY_WaitEvent(KeyEvent* event, int32_t timeoutMs);
// Stops watching; the lines stay inputs.
void KEY_EventsStop();

// The inputs' names: UP DOWN LEFT RIGHT PRESS K1 K2 K3.
std::string_view KEY_InputName(KeyInput input);
// The input of a name (as above, upper case); false when there is none.
bool KEY_InputByName(std::string_view name, KeyInput* input);
// The BCM GPIO number of an input.
uint16_t KEY_InputPin(KeyInput input);
