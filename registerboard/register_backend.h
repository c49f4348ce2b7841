// SPDX-License-Identifier: MIT
// The register backend: the SoC's GPIO block and SPI0 controller through the bcm2835 library
// (Debian's libbcm2835, or the simulated board's bcm2835 functions), the one place that calls
// it. The calls, their order and their values are those the device layer made when it called
// the library itself: open is bcm2835_init, the pins' functions and levels, bcm2835_spi_begin and
// the SPI settings; a byte is one bcm2835_spi_transfer, a longer write bcm2835_spi_transfernb;
// close is bcm2835_spi_end and bcm2835_close. Every call but open goes to the library whether open
// or not, as the library's own functions would be called.
#pragma once

#include <array>
#include <cstdint>

#include "board_interface.h"

namespace lcdboard {

// What differs between the library on a Pi and the simulated board's.
struct RegisterLibrary {
    // Whether bcm2835_init may map this SoC (checkRegisterSoc); nullptr: no check.
    BoardError (*checkSoc)() = nullptr;
    // The clock of the key events: the system's monotonic clock, or the simulated board's.
    uint64_t (*nowNs)() = nullptr;
    // The core clock SPI0 divides.
    uint32_t (*coreHz)() = nullptr;
};

// The library on this machine: the SoC checked, the monotonic clock, the model's core clock.
RegisterLibrary machineRegisterLibrary();

// The refusal of a board whose SoC the library cannot drive (it would map the first Pi's
// addresses there, which may be RAM): reads the device tree's compatible list.
BoardError checkRegisterSoc();

class RegisterBackend final : public Board {
  public:
    explicit RegisterBackend(const RegisterLibrary& library) : library_(library) {}
    // The mapping is the library's own, which bcm2835_close releases; it is not closed here.
    ~RegisterBackend() override = default;

    const char* name() const override { return "register"; }
    BoardError open(BoardLines lines) override;
    void close() override;
    bool isOpen() const override { return open_; }
    BoardError setDirection(uint16_t gpio, bool output) override;
    BoardError setLine(uint16_t gpio, uint8_t level) override;
    BoardError readLine(uint16_t gpio, bool& high) override;
    BoardError setSpiClockHz(uint32_t hz, uint32_t& setHz) override;
    BoardError write(DataCommand level, const uint8_t* bytes, std::size_t length) override;
    BoardError sleepMs(uint32_t ms) override;
    uint64_t nowNs() override { return library_.nowNs(); }
    bool hasEdges() const override { return false; }
    BoardError watchEdges(const uint16_t* gpios, std::size_t count, uint32_t debounceUs) override;
    BoardError waitEdges(Edge* edges, std::size_t max, int timeoutMs, std::size_t& count) override;
    void unwatchEdges() override {}

  private:
    RegisterLibrary library_;
    bool open_ = false;
    DataCommand dataCommand_ = DataCommand::AsIs;  // the level last written to the line
    // Received bytes of a write are discarded; this is where they land. It holds a whole frame
    // of the panel (32,768 bytes) and more, so that a frame goes out as one transfer; a longer
    // write goes out as consecutive transfers of this size.
    std::array<char, 65536> scratch_{};
};

}  // namespace lcdboard
