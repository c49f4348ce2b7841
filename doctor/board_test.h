// SPDX-License-Identifier: MIT
// The doctor's test of the board itself, once the checks pass: a test pattern, the backlight
// off and on, and each of the eight inputs asked for in turn.
#pragma once

#include <cstdint>
#include <cstdio>

#include "report.h"

namespace doctor {

// The longest wait for one input that may be asked for, and the longest a whole test can take
// with it: the pattern shown for 3 s, the backlight off and on for 2 s, then each input.
inline constexpr unsigned kMaxKeyTimeoutSeconds = 600;
inline constexpr uint64_t kLongestTestMs = 5'000 + 8 * uint64_t{kMaxKeyTimeoutSeconds} * 1000;

struct BoardTestSettings {
    unsigned keyTimeoutMs = 10'000;  // how long each input is waited for
    std::FILE* prompts = stdout;     // where the person at the board is told what to do
    // True once the machine's run is over before the test is (the simulated board's end):
    // what was not reached by then is reported as not tested. nullptr: it never ends early.
    bool (*runEnded)() = nullptr;
};

// Drives the board through the device layer and adds a check per part to report; false when
// the board cannot be started (the device layer has said why).
bool testBoard(const BoardTestSettings& settings, Report& report);

}  // namespace doctor
