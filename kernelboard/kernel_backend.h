// SPDX-License-Identifier: MIT
// The kernel backend: the board through the Linux kernel's drivers, on every Raspberry Pi (the
// Pi 5 family included) without root.
//
// - open finds the GPIO chip of the 40-pin header by its label and requests the board's lines
//   (consumer: the program's name): the inputs as inputs, the backlight as an output driving
//   high, data/command and reset as they are until the program first sets them (so that a
//   program that only switches the backlight never touches the panel's reset). Then it opens
//   /dev/spidev0.0 with mode 0, 8-bit words and 1953125 Hz and reads spidev's buffer size.
// - GPIO 7 to 11 belong to the kernel's SPI driver: directions and levels given to them change
//   nothing, CE0 is driven by that driver around each message. A line the board does not use is
//   not requested: its directions and writes change nothing and give EINVAL, and it reads 0.
// - setSpiClockHz gives hz to spidev as it is (the kernel's SPI driver takes the fastest rate its
//   controller has at or below it) and returns the rate spidev holds.
// - Bytes written one at a time are gathered into one message, sent before a line changes
//   direction or level, before any line read, sleep, longer write, setting change and close,
//   and when it reaches spidev's buffer size; a longer write goes out as messages of at most the
//   buffer size.
// - A kernel call that fails returns its error; the board stays open, and the program decides.
#pragma once

#include "board_interface.h"
#include "board_line_request.h"
#include "spi_batch.h"
#include "spidev_link.h"

namespace kernelboard {

class KernelBackend final : public lcdboard::Board {
  public:
    KernelBackend() = default;
    ~KernelBackend() override { close(); }

    const char* name() const override { return "kernel"; }
    lcdboard::BoardError open(lcdboard::BoardLines lines) override;
    void close() override;
    bool isOpen() const override { return linesOpen_; }
    lcdboard::BoardError setDirection(uint16_t gpio, bool output) override;
    lcdboard::BoardError setLine(uint16_t gpio, uint8_t level) override;
    lcdboard::BoardError readLine(uint16_t gpio, bool& high) override;
    lcdboard::BoardError setSpiClockHz(uint32_t hz, uint32_t& setHz) override;
    lcdboard::BoardError write(lcdboard::DataCommand level, const uint8_t* bytes,
                               std::size_t length) override;
    lcdboard::BoardError sleepMs(uint32_t ms) override;
    uint64_t nowNs() override;
    bool hasEdges() const override { return true; }
    lcdboard::BoardError watchEdges(const uint16_t* gpios, std::size_t count,
                                    uint32_t debounceUs) override;
    lcdboard::BoardError waitEdges(lcdboard::Edge* edges, std::size_t max, int timeoutMs,
                                   std::size_t& count) override;
    void unwatchEdges() override;

  private:
    // The request index of a board line the request holds; -1 for others.
    int heldLine(uint16_t gpio) const;
    lcdboard::BoardError flush();
    lcdboard::BoardError notALine(uint16_t gpio) const;
    static void flushBeforeChange(void* backend);

    FileDescriptor chip_;
    char chipPath_[32] = {};
    BoardLineRequest lines_;
    SpidevLink spi_;
    SpiBatch batch_;
    bool linesOpen_ = false;
    bool spiOpen_ = false;
    // A message refused while a line was about to change, given with the next call's result.
    lcdboard::BoardError deferred_;
    lcdboard::DataCommand dataCommand_ = lcdboard::DataCommand::AsIs;
};

}  // namespace kernelboard
