// SPDX-License-Identifier: MIT
// The simulated board's register door has no edge events: the inputs are read like the level
// registers, and time is the machine's virtual time.
#include "board_inputs.h"

#include "board.h"

namespace board_inputs {

uint64_t clockNs() {
    return boardsim::nowNs();
}

const EdgeSource* edgeSource() {
    return nullptr;
}

}  // namespace board_inputs
