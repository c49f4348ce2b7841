// SPDX-License-Identifier: MIT
// Frames paced on the board's clock (the simulated board's virtual time): on the beat without
// drift, a late frame told and the beat started afresh.
#include <vector>

#include "DEV_Config.h"
#include "LCD_FramePacer.h"
#include "board.h"
#include "board_fixture.h"

namespace {

using FramePacing = testsupport::BoardTest;

constexpr uint64_t kMs = 1'000'000;

TEST_F(FramePacing, FramesEndOnTheBeatWithoutDrift) {
    struct Case {
        uint32_t periodUs;
        uint32_t workMs;
    };
    for (const Case& c : {Case{20'000, 5}, Case{16'667, 3}, Case{33'333, 0}}) {
        SCOPED_TRACE(c.periodUs);
        FramePacer pacer(c.periodUs);
        ASSERT_EQ(pacer.waitNextFrame(), 0u);
        const uint64_t start = boardsim::nowNs();
        constexpr int kFrames = 60;
        for (int frame = 0; frame < kFrames; ++frame) {
            DEV_Delay_ms(c.workMs);
            ASSERT_EQ(pacer.waitNextFrame(), 0u) << "frame " << frame;
        }
        // Each sleep ends on the beat or within the millisecond after it, and the beat keeps
        // its own time: 60 periods from the start, give or take that millisecond.
        const uint64_t elapsed = boardsim::nowNs() - start;
        const uint64_t beats = uint64_t{kFrames} * c.periodUs * 1000;
        EXPECT_GE(elapsed + kMs, beats);
        EXPECT_LE(elapsed, beats + kMs);
    }
}

TEST_F(FramePacing, ALateFrameIsToldAndTheBeatStartsAfresh) {
    FramePacer pacer(20'000);
    pacer.waitNextFrame();
    DEV_Delay_ms(65);  // three periods and a quarter: two whole periods past its own
    EXPECT_EQ(pacer.waitNextFrame(), 2u);
    const uint64_t afresh = boardsim::nowNs();
    DEV_Delay_ms(5);
    EXPECT_EQ(pacer.waitNextFrame(), 0u);
    const uint64_t next = boardsim::nowNs() - afresh;
    EXPECT_GE(next, 20 * kMs) << "a full period from the late frame's end, no catching up";
    EXPECT_LE(next, 21 * kMs);
}

TEST_F(FramePacing, APeriodOfZeroNeverWaits) {
    FramePacer pacer(0);
    const uint64_t start = boardsim::nowNs();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pacer.waitNextFrame(), 0u);
    }
    EXPECT_LT(boardsim::nowNs() - start, kMs);
}

}  // namespace
