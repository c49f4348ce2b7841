// SPDX-License-Identifier: MIT
// Recognises a program that does nothing but poll lines: the same round of reads, each returning
// the same level, over and over, with no other call to the machine in between. Such rounds can
// change nothing but the clock, so the machine may let whole rounds pass at once. This takes the
// program's loop to depend on the levels it reads alone, as a key panel's does; a program that
// counted its reads to decide what to do next would be beyond what the machine can see.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace boardsim {

class PollingRound {
  public:
    // Rounds of more reads than this are not looked for.
    static constexpr std::size_t kMaxReads = 32;
    // A round is trusted once the reads have followed it this long, and for two rounds at least.
    static constexpr uint64_t kTrustAfterReads = 64;

    // Anything but a read: what was read so far says nothing about what comes next.
    void interrupt() {
        count_ = 0;
        roundReads_ = 0;  // followed_ counts again once a round is found
    }

    // A read of pin that returned level.
    void read(uint8_t pin, bool level) {
        recent_[static_cast<std::size_t>(count_ % recent_.size())] = entry(pin, level);
        ++count_;
        if (roundReads_ != 0 && back(0) == back(roundReads_)) {
            ++followed_;
            return;
        }
        // The shortest round that the last reads repeat, if any.
        roundReads_ = 0;
        followed_ = 0;
        for (std::size_t reads = 1; reads <= kMaxReads && 2 * reads <= count_; ++reads) {
            if (repeats(reads)) {
                roundReads_ = reads;
                followed_ = reads;
                return;
            }
        }
    }

    // The number of reads in a trusted round when a read of pin returning level begins it
    // again (so that whole rounds from this read on are what the program is about to do);
    // 0 otherwise.
    std::size_t trustedRoundFrom(uint8_t pin, bool level) const {
        const bool trusted =
            roundReads_ != 0 && followed_ >= std::max<uint64_t>(kTrustAfterReads, 2 * roundReads_);
        return trusted && back(roundReads_ - 1) == entry(pin, level) ? roundReads_ : 0;
    }

  private:
    static uint16_t entry(uint8_t pin, bool level) {
        return static_cast<uint16_t>(pin << 1 | (level ? 1 : 0));
    }
    // The read this many reads before the last one.
    uint16_t back(std::size_t reads) const {
        return recent_[static_cast<std::size_t>((count_ - 1 - reads) % recent_.size())];
    }
    // Whether the last reads are the same as the ones just before them.
    bool repeats(std::size_t reads) const {
        for (std::size_t at = 0; at < reads; ++at) {
            if (back(at) != back(at + reads)) {
                return false;
            }
        }
        return true;
    }

    std::array<uint16_t, 2 * kMaxReads> recent_{};
    uint64_t count_ = 0;          // reads since the last interruption
    std::size_t roundReads_ = 0;  // the round the reads follow; 0: none
    uint64_t followed_ = 0;       // reads that followed it
};

}  // namespace boardsim
