// SPDX-License-Identifier: MIT
// A program that carries every backend (lcd-show, lcd-doctor, programs of one's own): the
// kernel backend, the register backend on this machine's bcm2835 library where it was built,
// and the simulated board; auto by default.
#include "board_choice.h"
#include "kernel_backend.h"
#include "linked_boards.h"
#include "sim_backend.h"
#if LCDBOARD_WITH_REGISTER
#include "register_backend.h"
#endif

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static ProcessBoard<kernelboard::KernelBackend> kernel;
    static ProcessBoard<boardsim::SimBackend> sim;
#if LCDBOARD_WITH_REGISTER
    static ProcessBoard<RegisterBackend> registers(machineRegisterLibrary());
    static const LinkedBoards linked{kernel.get(), registers.get(), sim.get(), BoardChoice::Auto};
#else
    static const LinkedBoards linked{kernel.get(), nullptr, sim.get(), BoardChoice::Auto};
#endif
    return linked;
}

}  // namespace lcdboard
