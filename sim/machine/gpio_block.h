// SPDX-License-Identifier: MIT
// The SoC's GPIO block: 54 lines, each with a function, an output latch and an external level.
#pragma once

#include <array>
#include <cstdint>

namespace boardsim {

inline constexpr unsigned kGpioLines = 54;

// Function codes as the library numbers them (input 0, output 1, alternate 0 is 4, ...).
inline constexpr uint8_t kFunctionInput = 0;
inline constexpr uint8_t kFunctionOutput = 1;
inline constexpr uint8_t kFunctionAlt0 = 4;

class GpioBlock {
  public:
    // Every line an input with its latch low; pulledUp marks the lines the board pulls high.
    void powerOn(uint64_t pulledUp) {
        functions_.fill(kFunctionInput);
        latches_ = 0;
        external_ = pulledUp;
    }

    static constexpr bool exists(uint8_t pin) { return pin < kGpioLines; }

    void setFunction(uint8_t pin, uint8_t function) {
        if (exists(pin)) {
            functions_[pin] = function & 0x07;
        }
    }
    uint8_t function(uint8_t pin) const { return exists(pin) ? functions_[pin] : kFunctionInput; }
    bool isOutput(uint8_t pin) const { return function(pin) == kFunctionOutput; }

    void setLatch(uint8_t pin, bool high) { setBit(latches_, pin, high); }
    bool latch(uint8_t pin) const { return bit(latches_, pin); }

    // The level outside the SoC: pull-ups and held keys.
    void setExternal(uint8_t pin, bool high) { setBit(external_, pin, high); }
    bool external(uint8_t pin) const { return bit(external_, pin); }

    // What a read returns: an output reads back its latch, anything else the external level.
    bool level(uint8_t pin) const { return isOutput(pin) ? latch(pin) : external(pin); }

  private:
    static bool bit(uint64_t bits, uint8_t pin) { return exists(pin) && ((bits >> pin) & 1u) != 0; }
    static void setBit(uint64_t& bits, uint8_t pin, bool high) {
        if (exists(pin)) {
            const uint64_t mask = uint64_t{1} << pin;
            bits = high ? bits | mask : bits & ~mask;
        }
    }

    std::array<uint8_t, kGpioLines> functions_{};
    uint64_t latches_ = 0;
    uint64_t external_ = 0;
};

}  // namespace boardsim
