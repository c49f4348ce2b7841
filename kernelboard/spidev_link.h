// SPDX-License-Identifier: MIT
// /dev/spidev0.0: the kernel's SPI0 driver with CE0, which selects the panel. Settings go to the
// driver only when they change; a message carries one frame of bytes. Owns the node: closed when
// it goes (move-only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_error.h"
#include "file_descriptor.h"

namespace kernelboard {

// spidev counts each transfer at its length rounded up to the kernel's kmalloc alignment
// (ALIGN(len, ARCH_KMALLOC_MINALIGN): 128 bytes on arm64, the cache line of 64 or 32 on 32-bit
// ARM) against its buffer size, and refuses a message over it with EMSGSIZE. A 32-bit program
// may run on a 64-bit kernel, so the largest, 128, is assumed everywhere: a length that fits when
// rounded up to 128 fits when rounded up to any smaller power of two.
inline constexpr std::size_t kSpidevLengthAlignment = 128;
// The longest transfer the driver takes with the given buffer size; 0 when it takes none.
inline constexpr std::size_t longestTransfer(std::size_t bufsiz) {
    return bufsiz / kSpidevLengthAlignment * kSpidevLengthAlignment;
}

class SpidevLink {
  public:
    // Opens the node and sets mode 0, 8-bit words and startHz.
    lcdboard::BoardError open(uint32_t startHz);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.isOpen(); }

    // The driver's rate: hz as asked, which the kernel's SPI driver divides down to the fastest
    // rate its controller has at or below it; setHz gets the rate spidev then holds.
    lcdboard::BoardError setRate(uint32_t hz, uint32_t& setHz);
    uint32_t rate() const { return rateHz_; }

    // One frame: length bytes out of transmit, received bytes into receive (may be null). false
    // with errno set when the driver refuses.
    bool transfer(const uint8_t* transmit, uint8_t* receive, std::size_t length);

    // The driver's buffer size: its bufsiz parameter, 4096 when it cannot be read.
    static std::size_t readBufferSize();

  private:
    lcdboard::BoardError setMode(uint8_t mode);
    lcdboard::BoardError setWordBits();

    FileDescriptor fd_;
    uint32_t rateHz_ = 0;
};

}  // namespace kernelboard
