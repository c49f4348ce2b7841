// SPDX-License-Identifier: MIT
// The backends the Python module carries: the kernel backend and the simulated board, auto by
// default. Not the register backend: Debian's bcm2835 library is a static library built for
// programs, which a shared object such as this module cannot take in.
#include "linked_boards.h"
#include "board_choice.h"
#include "kernel_backend.h"
#include "sim_backend.h"

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static ProcessBoard<kernelboard::KernelBackend> kernel;
    static ProcessBoard<boardsim::SimBackend> sim;
    static const LinkedBoards linked{kernel.get(), nullptr, sim.get(), BoardChoice::Auto};
    return linked;
}

}  // namespace lcdboard
