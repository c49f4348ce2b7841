// SPDX-License-Identifier: MIT
// The doctor's test of the board itself, once the checks pass: a test pattern, the backlight
// off and on, and each of the eight inputs asked for in turn.
#pragma once

#include <cstdio>

#include "report.h"

namespace doctor {

struct BoardTestSettings {
    unsigned keyTimeoutMs = 10'000;  // how long each input is waited for
    std::FILE* prompts = stdout;     // where the person at the board is told what to do
};

// Drives the board through the device layer and adds a check per part to report; false when
// the board cannot be started (the device layer has said why).
bool testBoard(const BoardTestSettings& settings, Report& report);

}  // namespace doctor
