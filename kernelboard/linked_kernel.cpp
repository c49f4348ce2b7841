// SPDX-License-Identifier: MIT
// A program linked with the kernel backend alone (lcd_demo_kernel, lcd-keys).
#include "board_choice.h"
#include "kernel_backend.h"
#include "linked_boards.h"

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static ProcessBoard<kernelboard::KernelBackend> kernel;
    static const LinkedBoards linked{kernel.get(), nullptr, nullptr, BoardChoice::Kernel};
    return linked;
}

}  // namespace lcdboard
