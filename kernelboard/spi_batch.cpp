// SPDX-License-Identifier: MIT
#include "spi_batch.h"

#include <algorithm>

namespace kernelboard {

void SpiBatch::start(SpidevLink& link, std::size_t driverBufferSize) {
    link_ = &link;
    limit_ = std::min(longestTransfer(driverBufferSize), kCapacity);
    count_ = 0;
}

bool SpiBatch::add(uint8_t byte) {
    bytes_[count_++] = byte;
    return count_ < limit_ || flush();
}

bool SpiBatch::flush() {
    if (count_ == 0) {
        return true;
    }
    const std::size_t length = count_;
    count_ = 0;
    return link_->transfer(bytes_.data(), nullptr, length);
}

bool SpiBatch::sendFrames(const uint8_t* transmit, uint8_t* receive, std::size_t length,
                          bool lsbFirst) {
    if (!flush()) {
        return false;
    }
    for (std::size_t done = 0; done < length;) {
        const std::size_t frame = std::min(length - done, limit_);
        // The driver copies what it sends, so receive may be transmit itself; only an LSB-first
        // frame needs a reversed copy of its own.
        const uint8_t* out = transmit + done;
        if (lsbFirst) {
            std::transform(out, out + frame, bytes_.begin(), reverseBits);
            out = bytes_.data();
        }
        if (!link_->transfer(out, receive + done, frame)) {
            return false;
        }
        if (lsbFirst) {
            std::transform(receive + done, receive + done + frame, receive + done, reverseBits);
        }
        done += frame;
    }
    return true;
}

}  // namespace kernelboard
