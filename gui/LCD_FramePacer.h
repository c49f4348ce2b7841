// SPDX-License-Identifier: MIT
// Frames at a steady rate on the board's monotonic clock (on the simulated board its virtual
// time, so that a frame rate means what it would on the board):
//
//   FramePacer pacer(33'333);           // 30 frames a second
//   for (;;) { draw(); GUI_Flush(canvas); pacer.waitNextFrame(); }
//
// The beat is kept from the first call: a frame that takes less than the period is followed by a
// sleep to the next beat (to the next whole millisecond, the sleeps' step, without drift); one
// that takes longer starts the beat afresh, with no burst of frames to catch up.
#pragma once

#include <cstdint>

class FramePacer {
  public:
    // periodUs 0: no waiting at all.
    explicit FramePacer(uint32_t periodUs) : periodNs_(uint64_t{periodUs} * 1000) {}

    // Sleeps until the next beat. Returns the whole periods the frame ran late by (0 on time).
    uint32_t waitNextFrame();

  private:
    uint64_t periodNs_;
    uint64_t beatNs_ = 0;
    bool started_ = false;
};
