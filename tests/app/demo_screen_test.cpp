// SPDX-License-Identifier: MIT
// The demonstration screen: its progress lines and landmarks of what it draws.
#include "LCD_GUI.h"
#include "board_fixture.h"
#include "panel_log.h"

using testsupport::BoardTest;
using testsupport::widen;

namespace {

// Runs the whole screen once and checks it two ways: the captured text must match in full, while
// the picture is only sampled at chosen pixels, so a change elsewhere on the glass goes unnoticed.
TEST_F(BoardTest, DemoScreenPrintsItsSixLinesAndDrawsItsShapes) {
    ::testing::internal::CaptureStdout();
    GUI_Show();
    const std::string out = ::testing::internal::GetCapturedStdout();

    // Exact comparison: the spelling "Nummber" and the space before \r\n, absent after "Rings" and
    // "circles", are part of the expected output.
    EXPECT_EQ(out,
              "GUI Draw Line \r\n"
              "GUI Draw Rectangle \r\n"
              "GUI Draw Olympic Rings\r\n"
              "GUI Draw Realistic circles\r\n"
              "GUI Display String \r\n"
              "GUI Display Nummber \r\n");

    // Glass pixels are panel pixels in scan way 5; a point at (x, y) sets (x - 1, y - 1).
    struct Landmark {
        const char* what;
        // Zero-based column and row, each 0 to 127.
        unsigned u, v;
        Rgb565 colour;
    };
    // Taken after all drawing, so a landmark holds the colour left by the last shape to cover it.
    const boardsim::GlassImage glass = boardsim::glass();
    for (const Landmark& m : {
             // Drawn points (1, 1) and (128, 8) give the band's corners (0, 0) and (127, 7).
             Landmark{"band, left end", 0, 0, BLUE},
             Landmark{"band, right end", 127, 7, BLUE},
             Landmark{"thick line under the band", 64, 9, RED},
             Landmark{"thick line, right end", 127, 10, RED},
             Landmark{"dotted line, a dot", 0, 19, RED},
             Landmark{"dotted line, a gap", 1, 19, WHITE},
             Landmark{"blue ring, top", 39, 72, BLUE},
             Landmark{"black ring, top", 69, 72, BLACK},
             Landmark{"red ring, right", 111, 84, RED},
             Landmark{"yellow ring, bottom", 54, 108, YELLOW},
             Landmark{"green ring, bottom", 84, 108, GREEN},
             Landmark{"left disc, centre", 14, 109, ORANGE},
             Landmark{"right disc, centre", 112, 109, ORANGE},
             Landmark{"right disc, edge", 122, 109, ORANGE},
             Landmark{"cleared background", 64, 124, WHITE},
         }) {
        // EXPECT rather than ASSERT lets the remaining landmarks be checked after a mismatch.
        EXPECT_EQ(glass.at(m.u, m.v), widen(m.colour)) << m.what;
    }
}

}  // namespace
