// SPDX-License-Identifier: MIT
// A program linked with the simulated board's bcm2835 functions (lcd_demo_sim): the register
// backend over them, call for call as on a Pi. No SoC to check (the machine is a first Pi's),
// the machine's virtual time for the key events, and the core clock of the model this machine
// names (250 MHz on a PC), as the register backend divides it on a Pi.
#include "board.h"
#include "board_choice.h"
#include "linked_boards.h"
#include "register_backend.h"
#include "spi_clock.h"

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static ProcessBoard<RegisterBackend> registers(
        RegisterLibrary{nullptr, boardsim::nowNs, spi_clock::coreHzOfThisMachine});
    // The simulated board is this one too: reached through the register backend.
    static const LinkedBoards linked{nullptr, registers.get(), registers.get(),
                                     BoardChoice::Register, true};
    return linked;
}

}  // namespace lcdboard
