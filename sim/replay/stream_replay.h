// SPDX-License-Identifier: MIT
// Feeds a captured panel byte stream, one text line at a time, to a panel controller:
//   c XX          a command byte
//   d XX XX ...   data bytes
//   reset         a hardware reset pulse
// Bytes are one or two hex digits; "#" starts a comment; blank lines are allowed.
// The stream has no clock of its own, so virtual time advances generously (a reset pulse and
// every command are followed or preceded by 200 ms) and a plain stream breaks no timing rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "panel_controller.h"

namespace boardsim {

class StreamReplay {
  public:
    static constexpr uint64_t kResetLowNs = 1'000'000;
    static constexpr uint64_t kSettleNs = 200'000'000;
    static constexpr uint64_t kDataByteNs = 1'000;

    explicit StreamReplay(PanelController& panel) : panel_(panel) {}

    // One line of the stream (without its line end). A malformed line changes nothing,
    // returns false and says why in error.
    bool feedLine(std::string_view line, std::string& error);
    // Ends the last command, so that the panel and its listeners have seen everything.
    void finish() { panel_.flush(ns_); }

  private:
    PanelController& panel_;
    uint64_t ns_ = 0;
};

}  // namespace boardsim
