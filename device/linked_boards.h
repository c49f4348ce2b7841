// SPDX-License-Identifier: MIT
// The backends a program links: each backend group (LcdBoardBackends.cmake) brings one
// definition of linkedBoards(), so the choice at run time is made among what is there.
#pragma once

#include <new>
#include <utility>

#include "board_interface.h"

namespace lcdboard {

enum class BoardChoice : uint8_t;

struct LinkedBoards {
    Board* kernel = nullptr;
    Board* registers = nullptr;
    Board* sim = nullptr;
    BoardChoice defaultChoice;
    // The default backend runs on the simulated board (the register backend over its bcm2835
    // functions), not on a Pi.
    bool simulated = false;
};

// Defined by the backend group the program links.
const LinkedBoards& linkedBoards();

// A backend that lives as long as the process: made in static storage at its first use and never
// destroyed, so that nothing it owns is released after the libraries under it (the simulated
// board's machine, the kernel door) are gone at exit. The kernel releases what is still open
// when the process ends; a program closes the board before that to have it released in order.
template <typename Backend>
class ProcessBoard {
  public:
    template <typename... Args>
    explicit ProcessBoard(Args&&... args) {
        backend_ = new (storage_) Backend(std::forward<Args>(args)...);
    }
    Backend* get() { return backend_; }

  private:
    alignas(Backend) unsigned char storage_[sizeof(Backend)];
    Backend* backend_;
};

}  // namespace lcdboard
