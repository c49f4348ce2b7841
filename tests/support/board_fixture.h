// SPDX-License-Identifier: MIT
// The fixtures of the tests on the simulated board: a fresh board for each test (reset again
// after it) with quiet settings, optionally with the panel brought up.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "board.h"
#include "panel_bring_up.h"

namespace testsupport {

// A powered-on board, not started, that ends nothing by itself: no key presses, no files.
class QuietBoardTest : public ::testing::Test {
  protected:
    void SetUp() override { configureQuiet({}); }
    void TearDown() override { boardsim::reset(); }

    // Powers on afresh with the given changes to quietSettings().
    static void configureQuiet(const std::function<void(boardsim::Settings&)>& change) {
        boardsim::reset();
        boardsim::Settings settings = quietSettings();
        if (change) {
            change(settings);
        }
        boardsim::configure(settings);
    }
};

// The same board started, with the panel brought up in the board's upright scan way and the
// logs cleared.
class BoardTest : public QuietBoardTest {
  protected:
    void SetUp() override { bringUpOnFreshBoard(); }
};

}  // namespace testsupport
