// SPDX-License-Identifier: MIT
// Choosing the board when the program starts, and the board the device layer's DEV_ functions
// go to. A program carries the backends it links (see LcdBoardBackends.cmake):
//   lcdboard::boards       all three, auto by default (lcd-show, programs of one's own)
//   lcdboard::kernelboard  the kernel backend            (lcd_demo_kernel)
//   lcdboard::bcm2835      the register backend          (lcd_demo)
//   lcdboard::boardsim     the register backend over the simulated board's bcm2835 functions
//                          (lcd_demo_sim: the register path, call for call, on a PC)
//
//   lcdboard::BoardError error = lcdboard::openBoard(lcdboard::BoardChoice::Auto);
//   if (error) { std::fprintf(stderr, "my-program: %s\n", error.message()); return 1; }
//   LCD_Init(SCAN_DIR_DFT); ...; lcdboard::closeBoard();
#pragma once

#include <string_view>

#include "board_interface.h"

namespace lcdboard {

enum class BoardChoice : uint8_t { Auto, Kernel, Register, Sim };

// "auto", "kernel", "register", "sim".
const char* boardChoiceName(BoardChoice choice);
// false for any other text.
bool parseBoardChoice(std::string_view text, BoardChoice& choice);

// What auto looks at.
struct MachineState {
    bool raspberryPi = false;  // the device tree's model names a Raspberry Pi
    bool spidev = false;       // /dev/spidev0.0 exists: the kernel runs SPI0
    bool registerSoc = false;  // a SoC the bcm2835 library drives (Pi 1 to Pi 4)
    bool root = false;         // the register library maps /dev/mem only as root
};
// The machine this process runs on.
MachineState readMachineState();
// The rule of auto: the kernel backend where the kernel runs SPI0 or the bcm2835 library cannot
// drive the SoC (Pi 5); the register backend as root on a Pi 1 to 4 whose SPI is off; the kernel
// backend (which says how to turn SPI on) without root there; the simulated board on a machine
// that is not a Raspberry Pi.
BoardChoice chooseBoard(const MachineState& machine);

// The backend of a choice among those the program links (auto: the one backend of a program
// that carries one, else chooseBoard's); nullptr after setting error when the program does not
// carry it.
Board* linkedBoard(BoardChoice choice, BoardError& error);
// The choice DEV_ModuleInit makes: the one backend a program links, or auto.
BoardChoice linkedDefaultChoice();
// Whether that backend runs on the simulated board (lcd_demo_sim) rather than on a Pi.
bool linkedDefaultIsSimulated();

// Opens the chosen board for the device layer, saying nothing; the error says why it could not.
// A board of another backend already open is closed first.
BoardError openBoard(BoardChoice choice, BoardLines lines = BoardLines::All);
// Closes the board the device layer uses (nothing when none is open).
void closeBoard();
// The board the device layer uses; nullptr before openBoard.
Board* currentBoard();
// The board the device layer's calls go to: the one open, or before that the backend the
// program links by default (which does what its library does unopened: sleeps, the clock).
Board& activeBoard();

}  // namespace lcdboard
