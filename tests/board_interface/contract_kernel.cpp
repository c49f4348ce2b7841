// SPDX-License-Identifier: MIT
// The kernel backend, on the simulated board's kernel door (a Pi 4).
#include "board.h"
#include "contract.h"
#include "kernel_door.h"

namespace contract {

Backend backend() {
    return {lcdboard::BoardChoice::Kernel, true, true, 15'000'000};
}

void freshMachine(const boardsim::Settings& settings) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(settings);
    kerneldoor::install(kerneldoor::pi4Layout());
}

}  // namespace contract
