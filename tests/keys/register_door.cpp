// SPDX-License-Identifier: MIT
// The key events through the register door: the inputs are read every KEY_POLL_PERIOD_MS.
#include "KEY_Events.h"
#include "board_choice.h"
#include "door.h"
#include "panel_bring_up.h"

namespace keystest {

void freshBoard(const boardsim::Settings& settings) {
    testsupport::bringUpOnFreshBoard(settings);
}

void closeBoard() {
    KEY_EventsStop();
    lcdboard::closeBoard();
    boardsim::reset();
}

uint64_t lateness() {
    // A change is seen at most one round of readings late, and the debounce time ends at most
    // one round before the reading that takes it; a round is the period and eight reads.
    return 2 * (KEY_POLL_PERIOD_MS * 1'000'000 + 8 * boardsim::kRegisterAccessNs);
}

bool hasEdges() {
    return false;
}

}  // namespace keystest
