// SPDX-License-Identifier: MIT
// /dev/spidev0.0: the kernel's SPI0 driver with CE0, which selects the panel. Settings go to the
// driver only when they change; a message carries one frame of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernelboard {

// SCLK from the divider, as the SoC divides its 250 MHz core clock (0 divides by 65536).
inline constexpr uint32_t kCoreClockHz = 250'000'000;
inline constexpr uint32_t rateForDivider(uint16_t divider) {
    return kCoreClockHz / (divider == 0 ? 65536u : divider);
}
// The rate the board runs at (divider 128): asked for at the start, so that a driver that
// refuses it shows then.
inline constexpr uint32_t kBoardSpiRateHz = rateForDivider(128);
static_assert(kBoardSpiRateHz == 1'953'125);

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
    // Opens the node and sets mode 0, 8-bit words and the board's rate; false after saying why.
    bool open();
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Change the driver's setting; false after saying why.
    uint8_t mode() const { return mode_; }
    bool setMode(uint8_t mode);
    uint32_t rate() const { return rateHz_; }
    bool setRate(uint32_t hz);

    // One frame: length bytes out of transmit, received bytes into receive (may be null). false
    // with errno set when the driver refuses.
    bool transfer(const uint8_t* transmit, uint8_t* receive, std::size_t length);

    // The driver's buffer size: its bufsiz parameter, 4096 when it cannot be read.
    static std::size_t readBufferSize();

  private:
    bool setWordBits();

    int fd_ = -1;
    uint8_t mode_ = 0;
    uint32_t rateHz_ = 0;
};

}  // namespace kernelboard
