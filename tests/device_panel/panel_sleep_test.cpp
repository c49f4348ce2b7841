// SPDX-License-Identifier: MIT
// The panel's sleep and wake: the commands and waits the controller needs, the glass dark while
// asleep, and the picture the controller holds back on waking, without a reset.
#include "wire_fixture.h"

namespace {

using wire::events;
using wire::expectedEvents;
using wire::WireTest;

class PanelSleep : public WireTest {
  protected:
    void SetUp() override {
        WireTest::SetUp();
        bringUp(SCAN_DIR_DFT);
        DEV_Delay_ms(10);
        LCD_Clear(ORANGE);
        boardsim::clearLogs();
    }
    static bool glassIs(boardsim::Rgb888 colour) {
        const boardsim::GlassImage glass = boardsim::glass();
        for (unsigned v = 0; v < boardsim::kGlassHeight; ++v) {
            for (unsigned u = 0; u < boardsim::kGlassWidth; ++u) {
                if (!(glass.at(u, v) == colour)) {
                    return false;
                }
            }
        }
        return true;
    }
};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PanelSleep, SleepThenWakeSendsTheCommandsWaitsAndKeepsThePicture) {
    LCD_Sleep();
    // The reset line is read (high: the panel takes commands), then the commands and waits.
    EXPECT_EQ(events(), join(join({"r27=1"}, expectedEvents({{0x28, {}}, {0x10, {}}})),
                             {"delay 120", "w24=0"}));
    EXPECT_TRUE(boardsim::panel().asleep());
    EXPECT_FALSE(boardsim::panel().displayOn());
    EXPECT_TRUE(glassIs({0, 0, 0})) << "the backlight is off";

    boardsim::clearLogs();
    LCD_Wake();
    EXPECT_EQ(events(), join(join({"r27=1"}, expectedEvents({{0x11, {}}})),
                             join({"delay 120"}, join(expectedEvents({{0x29, {}}}), {"w24=1"}))));
    EXPECT_FALSE(boardsim::panel().asleep());
    EXPECT_TRUE(boardsim::panel().displayOn());
    EXPECT_TRUE(glassIs({255, 130, 57})) << "the picture the controller held";
    EXPECT_TRUE(boardsim::panel().notes().empty()) << boardsim::panel().notes().front();
}

// One straight after the other, as a script that switches twice would: every wait is kept.
TEST_F(PanelSleep, BackToBackKeepsEveryWait) {
    LCD_Sleep();
    LCD_Wake();
    LCD_Sleep();
    LCD_Wake();
    LCD_Clear(BLUE);
    EXPECT_TRUE(boardsim::panel().notes().empty()) << boardsim::panel().notes().front();
    EXPECT_TRUE(glassIs({0, 0, 255}));
}

// A panel held in reset (a fresh start of the device layer may leave its line low) is let
// out first and its registers set again; its memory shows again on waking, in its colours.
TEST_F(PanelSleep, WakingAPanelHeldInResetLetsItOutFirst) {
    DEV_Digital_Write(PIN_PANEL_RESET, 0);
    DEV_Delay_ms(1);
    boardsim::clearLogs();
    LCD_Wake();
    const std::vector<std::string> all = events();
    ASSERT_GT(all.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
              (std::vector<std::string>{"r27=0", "w27=1", "delay 120"}));
    EXPECT_EQ(std::vector<std::string>(all.end() - 6, all.end()),
              join(join(expectedEvents({{0x11, {}}}), {"delay 120"}),
                   join(expectedEvents({{0x29, {}}}), {"w24=1"})));
    EXPECT_TRUE(glassIs({255, 130, 57}));
    EXPECT_TRUE(boardsim::panel().notes().empty()) << boardsim::panel().notes().front();
}

}  // namespace
