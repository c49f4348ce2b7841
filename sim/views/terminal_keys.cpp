// SPDX-License-Identifier: MIT
#include "terminal_keys.h"

#include "wiring.h"

namespace boardsim {

namespace {

constexpr uint8_t kEscape = 0x1B;
// The terminal view switches off ISIG and ICANON, so Ctrl-C and Ctrl-D arrive as these bytes and
// not as a signal or an end of input.
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kCtrlD = 0x04;

struct KeyByte {
    uint8_t byte;
    KeyboardKey key;
};

// Plain bytes, and the final bytes of the sequences ESC [ ... X and ESC O X.
constexpr KeyByte kPlainKeys[] = {
    {'\r', KeyboardKey::Enter}, {'\n', KeyboardKey::Enter}, {'1', KeyboardKey::Digit1},
    {'2', KeyboardKey::Digit2}, {'3', KeyboardKey::Digit3},
};
// Kept apart from the plain keys so that a typed A is not taken for Up. ESC O M is what the
// keypad's Enter sends in application mode.
constexpr KeyByte kSequenceKeys[] = {
    {'A', KeyboardKey::Up},   {'B', KeyboardKey::Down},  {'C', KeyboardKey::Right},
    {'D', KeyboardKey::Left}, {'M', KeyboardKey::Enter},
};

std::optional<TerminalKey> lookUp(uint8_t byte, std::span<const KeyByte> table) {
    for (const KeyByte& key : table) {
        if (key.byte == byte) {
            // A key that is wired to no input gives nothing, just like an unknown byte.
            if (const std::optional<std::size_t> input = inputFor(key.key)) {
                return TerminalKey{false, *input};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<TerminalKey> TerminalKeyReader::feed(std::string_view bytes) {
    std::vector<TerminalKey> keys;
    for (char byte : bytes) {
        if (std::optional<TerminalKey> key = take(static_cast<uint8_t>(byte))) {
            keys.push_back(*key);
        }
    }
    return keys;
}

// Ctrl-Right as ESC [ 1 ; 5 C goes from Plain to Escape to Sequence, skips 1 ; 5 and yields Right
// at the C. state_ outlives the call, so the bytes may come in separate reads.
std::optional<TerminalKey> TerminalKeyReader::take(uint8_t byte) {
    switch (state_) {
        case State::Escape:
            if (byte == '[') {
                state_ = State::Sequence;
                return std::nullopt;
            }
            if (byte == 'O') {
                state_ = State::Single;
                return std::nullopt;
            }
            // Leaves the switch for the plain handling below: Escape and then q quits, and a
            // second Escape starts a new sequence.
            state_ = State::Plain;  // a lone Escape: the byte stands for itself
            break;
        case State::Sequence:
            // Parameter and intermediate bytes, then one final byte (0x40 to 0x7E).
            if (byte >= 0x20 && byte <= 0x3F) {
                return std::nullopt;
            }
            // A final byte that is not in the table still ends the sequence. The 3 in Delete's ESC
            // [ 3 ~ is therefore swallowed and does not press K3.
            state_ = State::Plain;
            return lookUp(byte, kSequenceKeys);
        case State::Single:
            state_ = State::Plain;
            return lookUp(byte, kSequenceKeys);
        case State::Plain:
            break;
    }
    if (byte == kEscape) {
        state_ = State::Escape;
        return std::nullopt;
    }
    // Reached only outside a sequence, so a q that ends one does not quit.
    if (byte == 'q' || byte == 'Q' || byte == kCtrlC || byte == kCtrlD) {
        return TerminalKey{true, 0};
    }
    return lookUp(byte, kPlainKeys);
}

}  // namespace boardsim
