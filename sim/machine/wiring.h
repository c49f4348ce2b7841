// SPDX-License-Identifier: MIT
// How the board is wired to the SoC's GPIO lines: the panel's lines, and the eight inputs with
// their names, the labels the window draws on them and the keyboard keys that stand for them in
// the views. The machine, the key script, the views and the report all take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace boardsim {

// The panel's lines (BCM GPIO numbers).
inline constexpr uint8_t kCe0Pin = 8;  // the panel's chip select, active low
inline constexpr uint8_t kMosiPin = 10;
inline constexpr uint8_t kSclkPin = 11;
inline constexpr uint8_t kBacklightPin = 24;    // active high
inline constexpr uint8_t kDataCommandPin = 25;  // high: data, low: command
inline constexpr uint8_t kResetPin = 27;        // active low
// The lines SPI0 takes in its alternate function 0.
inline constexpr std::array<uint8_t, 5> kSpi0Pins = {7, 8, 9, 10, 11};

// A key of a computer's keyboard, as the views read it.
enum class KeyboardKey : uint8_t { Up, Down, Left, Right, Enter, Digit1, Digit2, Digit3 };

struct InputLine {
    std::string_view name;   // in key scripts, reports and the terminal's status line
    uint8_t pin;             // BCM GPIO number; the board pulls it up, a held key pulls it low
    std::string_view label;  // drawn on the key in the window
    KeyboardKey key;         // the keyboard key that holds it in a view
};

// In the key panel's polling order; an input's index here is its number everywhere else.
inline constexpr std::array<InputLine, 8> kInputLines{{
    {"UP", 6, "U", KeyboardKey::Up},
    {"DOWN", 19, "D", KeyboardKey::Down},
    {"LEFT", 5, "L", KeyboardKey::Left},
    {"RIGHT", 26, "R", KeyboardKey::Right},
    {"PRESS", 13, "P", KeyboardKey::Enter},
    {"K1", 21, "K1", KeyboardKey::Digit1},
    {"K2", 20, "K2", KeyboardKey::Digit2},
    {"K3", 16, "K3", KeyboardKey::Digit3},
}};

// The index of the input with this name; kInputLines.size() when there is none.
constexpr std::size_t inputIndex(std::string_view name) {
    for (std::size_t at = 0; at < kInputLines.size(); ++at) {
        if (kInputLines[at].name == name) {
            return at;
        }
    }
    return kInputLines.size();
}

// The input a keyboard key holds.
constexpr std::optional<std::size_t> inputFor(KeyboardKey key) {
    for (std::size_t at = 0; at < kInputLines.size(); ++at) {
        if (kInputLines[at].key == key) {
            return at;
        }
    }
    return std::nullopt;
}

// The lines the board pulls up: one bit per GPIO line.
constexpr uint64_t pulledUpLines() {
    uint64_t mask = 0;
    for (const InputLine& line : kInputLines) {
        mask |= uint64_t{1} << line.pin;
    }
    return mask;
}

}  // namespace boardsim
