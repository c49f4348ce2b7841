// SPDX-License-Identifier: MIT
// The simulated board: a Raspberry Pi 4 with SPI on, as the kernel door shows it, its SPI driver
// holding the chip selects; the snapshots named after the test's stages unless
// BOARDSIM_STAGES names them. The run's end does not end the process: the test sees it and
// reports what it did not reach.
#include <atomic>
#include <cstdlib>
#include <string>

#include "board.h"
#include "board_test.h"
#include "kernel_door.h"
#include "machine_setup.h"

namespace doctor {

namespace {

std::atomic<bool> runOver{false};

}  // namespace

void setUpMachine() {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    kerneldoor::holdSpiChipSelects(layout);
    kerneldoor::install(layout);
    ::setenv("BOARDSIM_STAGES", "test-pattern,backlight-off,backlight-on,key-check", 0);
    // Without an end of its own the run would end shortly after the key script's last release,
    // cutting short a test that waits for an input the script leaves out; the test's end ends
    // the run instead (a view, which ends when closed, keeps its own way).
    if (std::getenv("BOARDSIM_VIEW") == nullptr) {
        ::setenv("BOARDSIM_END", std::to_string(kLongestTestMs).c_str(), 0);
    }
    boardsim::setEndHandler([](int) { runOver = true; });
}

bool machineRunEnded() {
    return runOver;
}

}  // namespace doctor
