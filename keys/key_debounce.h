// SPDX-License-Identifier: MIT
// The debounce rule of the polled inputs, the one the kernel applies to edges: a change counts
// once the line has held its new level for the debounce time since its last change, and is
// taken at that moment.
#pragma once

#include <cstdint>

namespace keyevents {

class PolledDebounce {
  public:
    // The level in force at the start (no event for it).
    void start(bool held, uint64_t ns) {
        taken_ = raw_ = held;
        rawSinceNs_ = ns;
    }
    // One reading at ns; true when it completes a change, which taken() then gives.
    bool sample(bool held, uint64_t ns, uint64_t debounceNs) {
        if (held != raw_) {
            raw_ = held;
            rawSinceNs_ = ns;
        }
        if (raw_ != taken_ && ns - rawSinceNs_ >= debounceNs) {
            taken_ = raw_;
            return true;
        }
        return false;
    }
    bool taken() const { return taken_; }

  private:
    bool taken_ = false;
    bool raw_ = false;
    uint64_t rawSinceNs_ = 0;
};

}  // namespace keyevents
