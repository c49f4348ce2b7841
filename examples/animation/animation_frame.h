// SPDX-License-Identifier: MIT
// One frame of the animation, drawn the natural way: the canvas cleared, then the bar chart,
// the ball and the frame rate drawn again. The flush compares it with the frame before and
// sends only the pixels that changed.
#pragma once

#include <cmath>
#include <cstdint>

#include <lcdboard/LCD_Canvas.h>
#include <lcdboard/LCD_GUI.h>

namespace animation {

inline constexpr int kBars = 16;
inline constexpr int kBarPitch = Canvas::kWidth / kBars;
inline constexpr int kChartTop = 40;
inline constexpr int kChartBottom = 120;
inline constexpr int kBallRadius = 6;

// The canvas's coordinates start at 0; the GUI_ functions' at 1.
inline void drawFrame(Canvas& screen, uint32_t frame, const char* fps) {
    screen.fill(BLACK);
    for (int bar = 0; bar < kBars; ++bar) {
        const double phase = frame * 0.08 + bar * 0.5;
        const auto height =
            static_cast<int>((kChartBottom - kChartTop) * (0.55 + 0.45 * std::sin(phase)));
        const int left = bar * kBarPitch;
        screen.fillRect({left, kChartBottom - height, left + kBarPitch - 1, kChartBottom},
                        bar % 2 == 0 ? GREEN : 0x03E0);
    }
    // The ball's centre bounces between the walls and off the chart's floor.
    const int span = Canvas::kWidth - 2 * kBallRadius;
    const auto along = static_cast<int>(frame * 3u % (2u * span));
    const int x = kBallRadius + (along < span ? along : 2 * span - along);
    const double bounce = std::fabs(std::sin(frame * 0.1));
    const auto y = static_cast<int>(kChartBottom - kBallRadius - bounce * 70);
    GUI_DrawInto(&screen);
    GUI_DrawCircle(static_cast<Coord>(x + 1), static_cast<Coord>(y + 1), kBallRadius, RED,
                   DRAW_FULL, DOT_PIXEL_1X1);
    GUI_DisString_EN(4, 4, fps, &Font16, BLACK, YELLOW);
    GUI_DrawInto(nullptr);
}

}  // namespace animation
