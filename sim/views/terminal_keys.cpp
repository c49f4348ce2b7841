#include "terminal_keys.h"

#include "view.h"

namespace boardsim {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kCtrlD = 0x04;

struct KeyByte {
    uint8_t byte;
    std::string_view input;
};

// Plain bytes, and the final bytes of the sequences ESC [ ... X and ESC O X.
constexpr KeyByte kPlainKeys[] = {
    {'\r', "PRESS"}, {'\n', "PRESS"}, {'1', "K1"}, {'2', "K2"}, {'3', "K3"},
};
constexpr KeyByte kSequenceKeys[] = {
    {'A', "UP"}, {'B', "DOWN"}, {'C', "RIGHT"}, {'D', "LEFT"}, {'M', "PRESS"},
};

std::optional<TerminalKey> lookUp(uint8_t byte, std::span<const KeyByte> table) {
    for (const KeyByte& key : table) {
        if (key.byte == byte) {
            return TerminalKey{false, inputIndex(key.input)};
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
            state_ = State::Plain;  // a lone Escape: the byte stands for itself
            break;
        case State::Sequence:
            // Parameter and intermediate bytes, then one final byte (0x40 to 0x7E).
            if (byte >= 0x20 && byte <= 0x3F) {
                return std::nullopt;
            }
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
    if (byte == 'q' || byte == 'Q' || byte == kCtrlC || byte == kCtrlD) {
        return TerminalKey{true, 0};
    }
    return lookUp(byte, kPlainKeys);
}

}  // namespace boardsim
