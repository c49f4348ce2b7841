// SPDX-License-Identifier: MIT
// The decoded panel traffic as text, one line per command, reset pulse and protocol note:
//   <us> <command> <parameter bytes ...>    e.g. "1234 2A 00 01 00 80"
//   <us> 2C [<data bytes>]                  a memory write and the number of bytes that followed
//   <us> reset
//   <us> note: <text>
// Times are microseconds of virtual time, bytes two-digit upper-case hex. A command with more
// parameter bytes than the controller keeps ends in "... [<count>]".
#pragma once

#include <cstdio>
#include <string>

#include "panel_controller.h"

namespace boardsim {

class PanelTrace : public PanelListener {
  public:
    // Writes to out, which stays owned by the caller.
    explicit PanelTrace(std::FILE* out) : out_(out) {}

    // The error number of the first write that failed (a reader gone, a full disk), 0 if none;
    // nothing more is written after it.
    int failure() const { return failure_; }

    void onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                   uint32_t dataBytes) override;
    void onResetPulse(uint64_t ns) override;
    void onNote(uint64_t ns, std::string_view text) override;

  private:
    void put(const std::string& line);

    std::FILE* out_;
    int failure_ = 0;
};

}  // namespace boardsim
