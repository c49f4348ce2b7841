// SPDX-License-Identifier: MIT
// The board's lines as one request on the header's GPIO chip, owned by one object (released
// when it goes; move-only). Lines are named by their index in kBoardWiring (the panel's outputs,
// then the inputs). An output is requested at the level the program first gives it, or at its
// latch when it was given one before it became an output: never at a level nobody asked for. A
// write of the level a line already has, or of a direction it already has, makes no kernel call.
#pragma once

#include <array>
#include <cstdint>

#include "board_error.h"
#include "board_interface.h"
#include "board_wiring.h"
#include "file_descriptor.h"

namespace kernelboard {

class BoardLineRequest {
  public:
    // What a line is asked to be when the request is made.
    enum class Start : uint8_t {
        AsIs,   // direction and bias untouched
        Input,  // an input
        High,   // an output driving high
    };
    static constexpr std::size_t kLines = lcdboard::kProgramLineCount;

    // Requests the lines from index first on (0: every one, kFirstInputLine: the inputs alone),
    // each as start gives it, consumer the program's name; a busy line names its holder.
    // beforeChange runs before each call that changes a line, with context.
    lcdboard::BoardError request(int chipFd, const char* chipPath,
                                 const std::array<Start, kLines>& start, std::size_t first,
                                 void (*beforeChange)(void*), void* context);
    void release() { fd_.reset(); }
    // Whether the line is in the request.
    bool holds(std::size_t line) const { return fd_.isOpen() && line >= first_; }

    // An output is driven at its latch when the program gave it one, else at the level it has
    // now (read first); deferred: left as it is until the program gives the level.
    lcdboard::BoardError setOutput(std::size_t line, bool output, bool deferred = false);
    lcdboard::BoardError setLevel(std::size_t line, bool high);
    lcdboard::BoardError readLevel(std::size_t line, bool& high);

    // Makes the lines of the mask (bits by index) inputs that report both edges, debounced by
    // the kernel (debounceUs 0: none); mask 0 stops it.
    lcdboard::BoardError watchEdges(uint64_t mask, uint32_t debounceUs);
    // Sleeps in poll until the kernel has edge events or timeoutMs passes (negative: no limit);
    // reads at most max of them into edges, count how many (0: the time passed).
    lcdboard::BoardError waitEdges(lcdboard::Edge* edges, std::size_t max, int timeoutMs,
                                   std::size_t& count);

  private:
    enum class Direction : uint8_t {
        AsIs,
        Input,
        Output,
        WantsOutput,  // an output whose level the program has not given yet: left as it is
    };

    lcdboard::BoardError applyConfig();
    lcdboard::BoardError failed(const char* what);
    // The line's bit in the request's masks.
    uint64_t bit(std::size_t line) const { return uint64_t{1} << (line - first_); }

    FileDescriptor fd_;
    const char* chipPath_ = "";
    std::size_t first_ = 0;
    void (*beforeChange_)(void*) = nullptr;
    void* context_ = nullptr;
    std::array<Direction, kLines> directions_{};
    // What each output drives (the latch), and whether the program has given it.
    std::array<bool, kLines> latches_{};
    std::array<bool, kLines> latchGiven_{};
    uint64_t edges_ = 0;  // lines with edge detection, by index
    uint32_t debounceUs_ = 0;
};

}  // namespace kernelboard
