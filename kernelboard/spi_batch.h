// SPDX-License-Identifier: MIT
// Bytes sent one call at a time, gathered into one spidev message: the panel latches the
// data/command line with each byte, so a batch holds bytes of one level only and is sent before
// anything that could change a line or lets time pass (the caller flushes then), and whenever it
// reaches the longest transfer the driver takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "spidev_link.h"

namespace kernelboard {

class SpiBatch {
  public:
    // The largest batch this backend keeps, whatever the driver's buffer size.
    static constexpr std::size_t kCapacity = 65536;
    static_assert(longestTransfer(kCapacity) == kCapacity);

    // Frames of at most longestTransfer(driverBufferSize) bytes, which is not 0.
    void start(SpidevLink& link, std::size_t driverBufferSize);

    // false when a batch it had to send was refused (errno set).
    bool add(uint8_t byte);
    bool flush();
    // Sends length bytes as frames of at most the limit, after the batch; nothing is read back.
    bool sendFrames(const uint8_t* transmit, std::size_t length);
    std::size_t gathered() const { return count_; }

  private:
    SpidevLink* link_ = nullptr;
    std::size_t limit_ = 0;
    std::size_t count_ = 0;
    std::array<uint8_t, kCapacity> bytes_{};
};

}  // namespace kernelboard
