// SPDX-License-Identifier: MIT
// The register library has no edge events: the inputs are read from the level registers, and
// time is the system's monotonic clock.
#include <time.h>

#include "board_inputs.h"

namespace board_inputs {

uint64_t clockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

const EdgeSource* edgeSource() {
    return nullptr;
}

}  // namespace board_inputs
