// SPDX-License-Identifier: MIT
// The scripted key presses of a simulated run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wiring.h"

namespace boardsim {

// One press: the input is held from startMs for holdMs (ms after the first read of an input).
struct KeyPress {
    std::size_t input;
    uint64_t startMs;
    uint64_t holdMs;
    uint64_t releaseMs() const { return startMs + holdMs; }
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};
using KeyScript = std::vector<KeyPress>;

// Every input once in polling order, held 200 ms, one every 500 ms from 300 ms.
KeyScript defaultKeyScript();

// The largest START or HOLD accepted, in ms (about eleven days of virtual time).
inline constexpr uint64_t kMaxScriptMs = 1'000'000'000;

// Parses "NAME@START+HOLD,..." (empty text: no presses). On failure returns false and says why
// in error; script is left unchanged.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error);

// Parses a whole number of milliseconds no larger than kMaxScriptMs.
std::optional<uint64_t> parseMilliseconds(std::string_view text);

}  // namespace boardsim
