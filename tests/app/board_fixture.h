// A started simulated board with the panel brought up in the demonstration's scan way, and
// readers for what the panel received.
#pragma once

#include <gtest/gtest.h>

#include "board.h"
#include "panel_bring_up.h"
#include "panel_log.h"

using boardsim::command::kMemoryAccessControl;
using boardsim::command::kMemoryWrite;
using testsupport::bringUpOnFreshBoard;
using testsupport::PanelCommand;
using testsupport::panelCommands;
using testsupport::pixelsWritten;
using testsupport::quietSettings;
using testsupport::rgb565;
using testsupport::widen;

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { bringUpOnFreshBoard(); }
    void TearDown() override { boardsim::reset(); }
};
