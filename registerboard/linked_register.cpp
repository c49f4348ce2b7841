// SPDX-License-Identifier: MIT
// A program linked with the register backend alone (lcd_demo): the bcm2835 library on this
// machine, its SoC checked first.
#include "board_choice.h"
#include "linked_boards.h"
#include "register_backend.h"

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static ProcessBoard<RegisterBackend> registers(machineRegisterLibrary());
    static const LinkedBoards linked{nullptr, registers.get(), nullptr, BoardChoice::Register};
    return linked;
}

}  // namespace lcdboard
