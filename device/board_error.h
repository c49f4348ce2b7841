// SPDX-License-Identifier: MIT
// What a board operation returns: success, or a failure with its cause (an errno value) and a
// message that says what went wrong and what mends it. Small, so that every byte sent can return
// one; the message itself is held in static storage (no memory from the heap) and stays valid
// until kHeldMessages further failures have been made: a caller that keeps an error longer copies
// its message.
#pragma once

#include <cstddef>

namespace lcdboard {

class [[nodiscard]] BoardError {
  public:
    // A message holds the longest a backend gives: a board's name of up to 4096 bytes, each
    // byte written as \xNN where it is not printable, and the words around it.
    static constexpr std::size_t kCapacity = 4 * 4096 + 512;
    static constexpr std::size_t kHeldMessages = 4;

    // Success.
    BoardError() = default;
    // A failure with errno value code (never 0: EIO is taken instead) and a message in the
    // manner of printf, cut to kCapacity - 1 bytes.
    [[gnu::format(printf, 2, 3)]] static BoardError failure(int code, const char* format, ...);

    // The same failure with its message held by the caller (a copy it keeps).
    BoardError heldIn(const char* message) const {
        BoardError copy = *this;
        copy.message_ = message;
        return copy;
    }

    bool failed() const { return code_ != 0; }
    explicit operator bool() const { return failed(); }
    // The errno value of the cause; 0 on success.
    int code() const { return code_; }
    // The cause and the remedy, without the program's name or a line end; "" on success.
    const char* message() const { return message_; }

    // Who reports the failure where it is said after a prefix other than the program's name (the
    // register backend's refusal of a SoC reads "bcm2835_init: ..."); nullptr: the program.
    const char* origin() const { return origin_; }
    BoardError& from(const char* origin) {
        origin_ = origin;
        return *this;
    }
    // Whether the board had started when it failed: the register library maps the GPIO block
    // and then fails to map SPI0 without root rights.
    bool afterStart() const { return afterStart_; }
    BoardError& startedFirst() {
        afterStart_ = true;
        return *this;
    }
    // Whether the library under the backend (the bcm2835 library, the simulated board) has
    // already said why on standard error itself: the demonstration's start then adds nothing to
    // it, while a tool still gives its user the message.
    bool toldByLibrary() const { return toldByLibrary_; }
    BoardError& alreadyTold() {
        toldByLibrary_ = true;
        return *this;
    }

  private:
    int code_ = 0;
    const char* message_ = "";
    const char* origin_ = nullptr;
    bool afterStart_ = false;
    bool toldByLibrary_ = false;
};

}  // namespace lcdboard
