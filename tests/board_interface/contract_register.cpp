// SPDX-License-Identifier: MIT
// The register backend, on the simulated board's bcm2835 functions.
#include "board.h"
#include "contract.h"

namespace contract {

Backend backend() {
    return {lcdboard::BoardChoice::Register, false, false, 13'888'888};
}

void freshMachine(const boardsim::Settings& settings) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(settings);
}

}  // namespace contract
