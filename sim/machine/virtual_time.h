// SPDX-License-Identifier: MIT
// Units of the simulated board's virtual clock, which counts nanoseconds from power-on.
#pragma once

#include <cstdint>

namespace boardsim {

inline constexpr uint64_t kNsPerMs = 1'000'000;

}  // namespace boardsim
