// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for key strokes into the board's inputs: the arrow keys
// for the joystick's directions, Enter for its press, 1 2 3 for K1 K2 K3; q (or Ctrl-C, or
// Ctrl-D) ends the run. Escape sequences may arrive split across reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace boardsim {

struct TerminalKey {
    bool quit = false;
    std::size_t input = 0;  // index in kInputLines, when not quit
    friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

class TerminalKeyReader {
  public:
    // The keys the bytes complete, in order; other keys are ignored.
    std::vector<TerminalKey> feed(std::string_view bytes);

  private:
    std::optional<TerminalKey> take(uint8_t byte);

    enum class State : uint8_t { Plain, Escape, Sequence, Single };
    State state_ = State::Plain;
};

}  // namespace boardsim
