// SPDX-License-Identifier: MIT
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
    // Requests the board lines from index first on (0: every one, kFirstInputLine: the inputs
    // alone) as they are (direction and bias untouched), consumer the program's name; false after
    // saying why (a busy line names its holder). beforeChange runs before each call that changes
    // a line.
    bool request(int chipFd, const char* chipPath, void (*beforeChange)(), std::size_t first = 0);
    void release();
    // Whether the line (by index in kBoardLines) is in the request.
    bool holds(std::size_t line) const { return fd_ >= 0 && line >= first_; }

    // By index in kBoardLines. false when the kernel refused (errno set).
    bool setOutput(std::size_t line, bool output);
    bool setLevel(std::size_t line, bool high);
    bool readLevel(std::size_t line, bool& high);

    // Makes the lines of the mask (bits by index in kBoardLines) inputs that report both edges,
    // debounced by the kernel (debounceUs 0: none); mask 0 stops it. false when the kernel
    // refused (errno set).
    bool watchEdges(uint64_t mask, uint32_t debounceUs);
    // One edge event of a watched line, as the kernel timestamps it.
    struct Edge {
        uint8_t pin;
        bool high;
        uint64_t ns;
    };
    // Sleeps in poll until the kernel has edge events or timeoutMs passes (negative: no limit);
    // reads at most max of them. The number read, 0 when the time passed, -1 with errno set.
    int waitEdges(Edge* edges, std::size_t max, int timeoutMs);

  private:
    enum class Direction : uint8_t { AsIs, Input, Output };

    bool applyConfig();

    // The line's bit in the request's masks.
    uint64_t bit(std::size_t line) const { return uint64_t{1} << (line - first_); }

    int fd_ = -1;
    std::size_t first_ = 0;
    void (*beforeChange_)() = nullptr;
    std::array<Direction, kBoardLines.size()> directions_{};
    // What each output drives (the latch): low until the program writes it, as at power-on.
    std::array<bool, kBoardLines.size()> latches_{};
    uint64_t edges_ = 0;  // lines with edge detection, by index in kBoardLines
    uint32_t debounceUs_ = 0;
};

}  // namespace kernelboard
