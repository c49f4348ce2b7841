// SPDX-License-Identifier: MIT
// The interface's contract, one table run against each backend: each test binary links one
// backend and says here how it is reached and what it differs in.
#pragma once

#include <cstdint>

#include "board_choice.h"
#include "settings.h"

namespace contract {

struct Backend {
    lcdboard::BoardChoice choice;
    bool hasEdges;          // the kernel's edge events
    bool opensInputsAlone;  // BoardLines::InputsOnly
    // The rate set for 15 MHz asked: spidev takes it as it is; SPI0's divider at the first Pi's
    // 250 MHz core clock gives 250 MHz / 18.
    uint32_t rateFor15MHz;
};

// The backend this binary links.
Backend backend();
// A fresh simulated machine with these settings, and the backend's own side fresh too (the
// kernel door's layout: a Pi 4's).
void freshMachine(const boardsim::Settings& settings);

}  // namespace contract
