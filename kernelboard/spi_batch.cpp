// SPDX-License-Identifier: MIT
#include "spi_batch.h"

#include <algorithm>

namespace kernelboard {

void SpiBatch::start(SpidevLink& link, std::size_t driverBufferSize) {
    link_ = &link;
    // A driver buffer of 200000 allows 199936, which is cut to the 65536 that bytes_ can hold.
    limit_ = std::min(longestTransfer(driverBufferSize), kCapacity);
    count_ = 0;
}

bool SpiBatch::add(uint8_t byte) {
    bytes_[count_++] = byte;
    // Sending at the limit leaves room for the next byte's store.
    return count_ < limit_ || flush();
}

bool SpiBatch::flush() {
    if (count_ == 0) {
        return true;
    }
    const std::size_t length = count_;
    // Cleared before the transfer, so a refused batch is dropped and not sent twice.
    count_ = 0;
    return link_->transfer(bytes_.data(), nullptr, length);
}

bool SpiBatch::sendFrames(const uint8_t* transmit, std::size_t length) {
    if (!flush()) {
        return false;
    }
    for (std::size_t done = 0; done < length;) {
        // With a limit of 4096, 10000 bytes go as 4096, 4096 and 1808.
        const std::size_t frame = std::min(length - done, limit_);
        if (!link_->transfer(transmit + done, nullptr, frame)) {
            return false;
        }
        done += frame;
    }
    return true;
}

}  // namespace kernelboard
