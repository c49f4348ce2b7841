// SPDX-License-Identifier: MIT
// An animation for the board: a ball bouncing over a bar chart that changes every frame, with
// the frame rate in the corner. Each frame is drawn whole into a canvas (cleared, then drawn)
// and flushed, which sends only the pixels that changed since the frame before. K3 ends it.
//
//   animation [--frames N] [--fps N] [--clock HZ] [--board auto|kernel|register|sim]
//     --frames N  end after N frames (0, the default: run until K3)
//     --fps N     at most N frames a second, on the board's clock (0, the default: no limit)
//     --clock HZ  the SPI clock to ask for (default 15625000: the core clock / 16 on a Pi 1 or 2)
//     --board     the way to the board among those the program is linked with (default auto)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lcdboard/DEV_Config.h>
#include <lcdboard/LCD_Canvas.h>
#include <lcdboard/LCD_Driver.h>
#include <lcdboard/LCD_FramePacer.h>
#include <lcdboard/LCD_GUI.h>
#include <lcdboard/board_choice.h>

#include "animation_frame.h"

namespace {

Canvas screen(BLACK);  // and the frame last sent: 66 kB, not on the heap

bool number(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && text[0] != '-';
}

int usage(std::FILE* to, int status) {
    std::fputs(
        "usage: animation [--frames N] [--fps N] [--clock HZ] [--board BOARD]\n"
        "  --frames N  end after N frames (0: run until K3)\n"
        "  --fps N     at most N frames a second (0: no limit)\n"
        "  --clock HZ  the SPI clock to ask for (default 15625000)\n"
        "  --board     auto, kernel, register or sim: the way to the board (default auto)\n",
        to);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long frames = 0;
    unsigned long clockHz = 15'625'000;
    unsigned long perSecond = 0;
    lcdboard::BoardChoice board = lcdboard::BoardChoice::Auto;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            return usage(stdout, 0);
        }
        if (std::strcmp(argv[i], "--board") == 0) {
            if (i + 1 >= argc || !lcdboard::parseBoardChoice(argv[i + 1], board)) {
                std::fprintf(stderr, "animation: --board takes auto, kernel, register or sim\n");
                return usage(stderr, 2);
            }
            ++i;
            continue;
        }
        unsigned long* value = std::strcmp(argv[i], "--frames") == 0  ? &frames
                               : std::strcmp(argv[i], "--clock") == 0 ? &clockHz
                               : std::strcmp(argv[i], "--fps") == 0   ? &perSecond
                                                                      : nullptr;
        if (value == nullptr || i + 1 >= argc || !number(argv[i + 1], *value) ||
            *value > 0xFFFFFFFFul || (value == &perSecond && *value > 1'000'000)) {
            std::fprintf(stderr, "animation: \"%s\" needs a number, or is no option\n", argv[i]);
            return usage(stderr, 2);
        }
        ++i;
    }
    if (const lcdboard::BoardError error = lcdboard::openBoard(board)) {
        std::fprintf(stderr, "animation: %s\n", error.message());
        return 1;
    }
    LCD_Init(SCAN_DIR_DFT);
    const uint32_t rate = DEV_SPI_SetClockHz(static_cast<uint32_t>(clockHz));
    std::printf("SPI clock %.3f MHz\n", rate / 1e6);

    using Clock = std::chrono::steady_clock;
    Clock::time_point since = Clock::now();
    uint32_t counted = 0;
    char fps[24] = "-- fps";
    FramePacer pacer(perSecond == 0 ? 0 : static_cast<uint32_t>(1'000'000 / perSecond));
    for (uint32_t frame = 0; frames == 0 || frame < frames; ++frame) {
        if (DEV_Digital_Read(PIN_KEY3) == 0) {
            break;
        }
        animation::drawFrame(screen, frame, fps);
        GUI_Flush(screen);
        pacer.waitNextFrame();
        // The rate over the last second or so of frames.
        ++counted;
        const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
        if (seconds >= 1.0) {
            std::snprintf(fps, sizeof fps, "%5.1f fps  ", counted / seconds);
            since = Clock::now();
            counted = 0;
        }
    }
    screen.fill(BLACK);
    GUI_Flush(screen);
    lcdboard::closeBoard();
    return 0;
}
