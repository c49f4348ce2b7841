// SPDX-License-Identifier: MIT
// An animation for the board: a ball bouncing over a bar chart that changes every frame, with
// the frame rate in the corner. Each frame is drawn into a canvas and flushed, which sends only
// the rectangles that changed. K3 ends it.
//
//   animation [--frames N] [--clock HZ]
//     --frames N  end after N frames (0, the default: run until K3)
//     --clock HZ  the SPI clock to ask for (default 15625000: the core clock / 16 on a Pi 1 or 2)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DEV_Config.h"
#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"

namespace {

constexpr Coord kBars = 16;
constexpr Coord kBarPitch = Canvas::kWidth / kBars;
constexpr Coord kChartTop = 40;
constexpr Coord kChartBottom = 120;
constexpr Coord kBallRadius = 6;

Canvas screen(BLACK);

void drawChart(uint32_t frame) {
    for (Coord bar = 0; bar < kBars; ++bar) {
        const double phase = frame * 0.08 + bar * 0.5;
        const auto height =
            static_cast<Coord>((kChartBottom - kChartTop) * (0.55 + 0.45 * std::sin(phase)));
        const auto left = static_cast<Coord>(bar * kBarPitch);
        const auto right = static_cast<Coord>(left + kBarPitch - 1);
        const auto top = static_cast<Coord>(kChartBottom - height);
        screen.fillRect({left, kChartTop, right, top}, BLACK);
        screen.fillRect({left, top, right, kChartBottom}, bar % 2 == 0 ? GREEN : 0x03E0);
    }
}

// The ball's centre bounces between the walls; frame by frame, in panel pixels.
void drawBall(uint32_t frame) {
    const uint32_t span = Canvas::kWidth - 2 * kBallRadius;
    const uint32_t along = (frame * 3) % (2 * span);
    const uint32_t x = kBallRadius + (along < span ? along : 2 * span - along);
    const double bounce = std::fabs(std::sin(frame * 0.1));
    const auto y = static_cast<uint32_t>(kChartBottom - kBallRadius - bounce * 70);
    GUI_DrawCircle(static_cast<Coord>(x + 1), static_cast<Coord>(y + 1), kBallRadius, RED,
                   DRAW_FULL, DOT_PIXEL_1X1);
}

bool number(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && text[0] != '-';
}

int usage(std::FILE* to, int status) {
    std::fputs(
        "usage: animation [--frames N] [--clock HZ]\n"
        "  --frames N  end after N frames (0: run until K3)\n"
        "  --clock HZ  the SPI clock to ask for (default 15625000)\n",
        to);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long frames = 0;
    unsigned long clockHz = 15'625'000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            return usage(stdout, 0);
        }
        unsigned long* value = std::strcmp(argv[i], "--frames") == 0  ? &frames
                               : std::strcmp(argv[i], "--clock") == 0 ? &clockHz
                                                                      : nullptr;
        if (value == nullptr || i + 1 >= argc || !number(argv[i + 1], *value) ||
            *value > 0xFFFFFFFFul) {
            std::fprintf(stderr, "animation: \"%s\" needs a number, or is no option\n", argv[i]);
            return usage(stderr, 2);
        }
        ++i;
    }
    if (DEV_ModuleInit() != 0) {
        return 1;  // the device layer has said why
    }
    LCD_Init(SCAN_DIR_DFT);
    const uint32_t rate = DEV_SPI_SetClockHz(static_cast<uint32_t>(clockHz));
    std::printf("SPI clock %.3f MHz\n", rate / 1e6);

    GUI_DrawInto(&screen);
    using Clock = std::chrono::steady_clock;
    Clock::time_point since = Clock::now();
    uint32_t counted = 0;
    char fps[24] = "-- fps";
    for (uint32_t frame = 0; frames == 0 || frame < frames; ++frame) {
        if (DEV_Digital_Read(PIN_KEY3) == 0) {
            break;
        }
        // The ball's last place is cleared with the chart's background before the chart.
        screen.fillRect({0, kChartTop - 2 * kBallRadius, Canvas::kWidth, kChartBottom}, BLACK);
        drawChart(frame);
        drawBall(frame);
        GUI_DisString_EN(4, 4, fps, &Font16, BLACK, YELLOW);
        GUI_Flush(screen);
        // The rate over the last second or so of frames.
        ++counted;
        const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
        if (seconds >= 1.0) {
            std::snprintf(fps, sizeof fps, "%5.1f fps  ", counted / seconds);
            since = Clock::now();
            counted = 0;
        }
    }
    GUI_DrawInto(nullptr);
    screen.fill(BLACK);
    GUI_Flush(screen);
    DEV_ModuleExit();
    return 0;
}
