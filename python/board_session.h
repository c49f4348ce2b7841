// SPDX-License-Identifier: MIT
// The one board of the process as the Python module opens and closes it: the backend chosen
// when the program opens it (lcdboard::openBoard), the simulated board's run prepared for a
// Python process, the start and the end. Everything else goes through the device, panel,
// canvas, keys and media layers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "LCD_Driver.h"
#include "board_choice.h"

namespace pyboard {

// A failure of the board, with the errno that names its kind.
class BoardError : public std::runtime_error {
  public:
    BoardError(int errnum, const std::string& message)
        : std::runtime_error(message), errnum_(errnum) {}
    int errnum() const { return errnum_; }

  private:
    int errnum_;
};

// The simulated board's run is over (its end time, or a signal that ends it): the program ends
// with this status, as the same program in C++ would.
struct RunEnded {
    int status;
};

struct OpenRequest {
    lcdboard::BoardChoice board = lcdboard::BoardChoice::Auto;
    uint32_t clockHz = 0;  // 0: the library's own start clock
    ScanWay scanWay = SCAN_DIR_DFT;
};

struct OpenedBoard {
    const char* backend;  // "sim", "kernel", "register"
    uint32_t clockHz;     // the SPI clock set
};

// Starts the board and brings the panel up (backlight on). Throws BoardError when the board
// cannot be used or is open already (one board per process). On the simulated board the run's
// settings come from the BOARDSIM_ variables, and its end throws RunEnded from the call under
// way instead of ending the process.
OpenedBoard openBoard(const OpenRequest& request);
// The failure of the last DEV_ call, if any (then forgotten): thrown as BoardError.
void throwLastError();
// Ends the board's use; on the simulated board the run ends (final snapshot, report).
void closeBoard();
bool boardOpen();
// The bytes the program has handed to the panel's bus since the board opened, where the board
// counts them (the simulated board); throws BoardError ENOTSUP elsewhere.
uint64_t bytesSent();
// Nanoseconds on the board's clock (the simulated board's virtual time).
uint64_t nowNs();

}  // namespace pyboard
