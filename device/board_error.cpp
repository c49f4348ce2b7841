// SPDX-License-Identifier: MIT
#include "board_error.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace lcdboard {

namespace {

// The messages of the last failures, the oldest written over first.
std::array<std::array<char, BoardError::kCapacity>, BoardError::kHeldMessages> messages;
std::size_t nextMessage = 0;

}  // namespace

BoardError BoardError::failure(int code, const char* format, ...) {
    std::array<char, kCapacity>& message = messages[nextMessage];
    nextMessage = (nextMessage + 1) % messages.size();
    va_list args;
    va_start(args, format);
    std::vsnprintf(message.data(), message.size(), format, args);
    va_end(args);
    BoardError error;
    error.code_ = code != 0 ? code : EIO;
    error.message_ = message.data();
    return error;
}

}  // namespace lcdboard
