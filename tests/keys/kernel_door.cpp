// SPDX-License-Identifier: MIT
// The key events through the kernel door: the kernel build's edge events, on a Pi 4's layout.
#include "board_choice.h"

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "door.h"
#include "kernel_door.h"
#include "panel_bring_up.h"

namespace keystest {

void freshBoard(const boardsim::Settings& settings) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::configure(settings);
    kerneldoor::install(kerneldoor::pi4Layout());
    testsupport::bringUpPanel(SCAN_DIR_DFT);
    DEV_Delay_ms(0);  // the bring-up's last bytes, still gathered
    boardsim::clearLogs();
    kerneldoor::clearCalls();
}

void closeBoard() {
    KEY_EventsStop();
    lcdboard::closeBoard();
    boardsim::reset();
}

uint64_t lateness() {
    return 0;
}

bool hasEdges() {
    return true;
}

}  // namespace keystest
