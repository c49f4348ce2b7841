// SPDX-License-Identifier: MIT
// The simulated board's own backend: the machine directly.
#include "board.h"
#include "contract.h"

namespace contract {

Backend backend() {
    return {lcdboard::BoardChoice::Sim, false, false, 13'888'888};
}

void freshMachine(const boardsim::Settings& settings) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(settings);
}

}  // namespace contract
