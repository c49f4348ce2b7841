// The board's lines as one request on the header's GPIO chip. Each line keeps the direction and
// level the program gives it, as the SoC's function and latch registers would; a write of the
// level a line already has, or of a direction it already has, makes no kernel call.
#pragma once

#include <array>
#include <cstdint>

#include "board_wiring.h"

namespace kernelboard {

class BoardLineRequest {
  public:
    // Requests every board line as it is (direction and bias untouched), consumer the program's
    // name; false after saying why (a busy line names its holder). beforeChange runs before each
    // call that changes a line.
    bool request(int chipFd, const char* chipPath, void (*beforeChange)());
    void release();

    // By index in kBoardLines. false when the kernel refused (errno set).
    bool setOutput(std::size_t line, bool output);
    bool setLevel(std::size_t line, bool high);
    bool readLevel(std::size_t line, bool& high);

  private:
    enum class Direction : uint8_t { AsIs, Input, Output };

    bool applyConfig();

    int fd_ = -1;
    void (*beforeChange_)() = nullptr;
    std::array<Direction, kBoardLines.size()> directions_{};
    // What each output drives (the latch): low until the program writes it, as at power-on.
    std::array<bool, kBoardLines.size()> latches_{};
};

}  // namespace kernelboard
