// SPDX-License-Identifier: MIT
// The one interface between the device layer and the boards. Three backends implement it:
//   register  the SoC's registers through the bcm2835 library (root, Pi 1 to Pi 4)
//   kernel    the kernel's GPIO character device and spidev (every Pi, no root)
//   sim       the simulated board's machine (any PC)
// A program chooses one when it starts (openBoard in board_choice.h, or DEV_ModuleInit with the
// backend it links by default); the device layer's DEV_ functions then go to it.
//
// Every operation returns a BoardError: success, or the cause and the remedy. No operation
// prints or ends the process, and none takes memory from the heap. Lines are named by BCM GPIO
// number; the board's own are those of kBoardWiring (board_wiring.h). One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_error.h"

namespace lcdboard {

// What open takes: every line and SPI0, or the eight inputs alone (a program that only reads
// keys: no panel line, no SPI, so no root and no group spi).
enum class BoardLines : uint8_t { All, InputsOnly };

// The level of the panel's data/command line while bytes are sent; AsIs: the level the line has
// (for a program that drives the line itself).
enum class DataCommand : uint8_t { Command = 0, Data = 1, AsIs = 2 };

// A change of an input's level, as the backend's kernel timestamped it (after its debounce).
struct Edge {
    uint8_t gpio;
    bool high;
    uint64_t ns;  // on the backend's clock (nowNs)
};

class Board {
  public:
    virtual ~Board() = default;

    // "register", "kernel" or "sim".
    virtual const char* name() const = 0;

    // Opens the board. All: the panel's outputs (chip select inactive and the backlight lit),
    // the inputs, and SPI0 with mode 0, MSB first and 1953125 Hz or the nearest rate below.
    // The kernel backend leaves each panel output as it is until the program first sets it.
    // Nothing is left open after a failure (but see BoardError::afterStart).
    virtual BoardError open(BoardLines lines) = 0;
    // Releases all it opened (sending what it gathered first); nothing when closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // A line becomes an output or an input. SPI0's lines and lines the board does not use are
    // left to the backend (the register backend drives any line, the kernel backend none).
    virtual BoardError setDirection(uint16_t gpio, bool output) = 0;
    // Drives an output low (level 0) or high (any other level, passed on as it is where the
    // backend takes a value); an input keeps the level for when it becomes an output.
    virtual BoardError setLine(uint16_t gpio, uint8_t level) = 0;
    // The level on the line: an output's own, an input's from outside.
    virtual BoardError readLine(uint16_t gpio, bool& high) = 0;

    // The fastest SPI clock the backend reaches at or below hz (the slowest it has when none
    // is); setHz gets the rate that is set now.
    virtual BoardError setSpiClockHz(uint32_t hz, uint32_t& setHz) = 0;
    // Sends length bytes to the panel with the data/command line at level (set first where it
    // is not); nothing comes back, the panel never answers. A backend may gather bytes and send
    // them before anything else happens on the board.
    virtual BoardError write(DataCommand level, const uint8_t* bytes, std::size_t length) = 0;

    // Sleeps ms milliseconds (what was gathered is sent first).
    virtual BoardError sleepMs(uint32_t ms) = 0;
    // Nanoseconds on the board's monotonic clock (the simulated board's: its virtual time).
    virtual uint64_t nowNs() = 0;

    // Whether the kernel reports the inputs' edges here; without it, the inputs are read.
    virtual bool hasEdges() const = 0;
    // Makes the inputs given report both edges, each once the line has held its level for
    // debounceUs (0: every edge); ENOTSUP where there are no edges.
    virtual BoardError watchEdges(const uint16_t* gpios, std::size_t count,
                                  uint32_t debounceUs) = 0;
    // Sleeps until edges come or timeoutMs passes (negative: no limit); count gets the edges
    // given, at most max, 0 when the time passed. EINTR: a signal came.
    virtual BoardError waitEdges(Edge* edges, std::size_t max, int timeoutMs,
                                 std::size_t& count) = 0;
    // The watched inputs stay inputs, without edge detection.
    virtual void unwatchEdges() = 0;

  protected:
    Board() = default;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
};

}  // namespace lcdboard
