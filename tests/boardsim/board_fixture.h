// A powered-on simulated board that ends nothing by itself: no key presses, no files.
#pragma once

#include <gtest/gtest.h>

#include "board.h"

class BoardsimTest : public ::testing::Test {
  protected:
    void SetUp() override { configureQuiet({}); }
    void TearDown() override { boardsim::reset(); }

    // Powers on with the given changes to a quiet board.
    static void configureQuiet(const std::function<void(boardsim::Settings&)>& change) {
        boardsim::reset();
        boardsim::Settings settings = boardsim::settings();
        settings.keys.clear();
        settings.endMs = boardsim::kMaxScriptMs;
        if (change) {
            change(settings);
        }
        boardsim::configure(settings);
    }
};
