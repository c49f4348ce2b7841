// SPDX-License-Identifier: MIT
// A status screen for the board: the time and date with the host name on one page, the load
// average on the other. K1 shows the other page, K3 ends the program. Everything is drawn into
// a canvas and sent by one flush, which sends only what changed: a page turn is one flush.
//
//   status_screen           the machine's own clock, host name and load
//   status_screen --fixed   fixed values (12:34:56, 2025-06-01, "raspberrypi", 0.42 0.30 0.15),
//                           so that its pictures are the same on every run
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <lcdboard/DEV_Config.h>
#include <lcdboard/LCD_Canvas.h>
#include <lcdboard/LCD_Driver.h>
#include <lcdboard/LCD_GUI.h>
#include <lcdboard/board_choice.h>

namespace {

constexpr Rgb565 kGrey = 0x8410;
constexpr Rgb565 kDarkGrey = 0x2104;
constexpr uint32_t kPollMs = 20;        // how often the keys are read
constexpr uint32_t kRefreshPolls = 50;  // the values are read anew once a second
constexpr Coord kBarLeft = 4;
constexpr Coord kBarWidth = 120;

struct Status {
    char time[16];   // HH:MM:SS
    char date[16];   // YYYY-MM-DD
    char host[16];   // as much of the host name as fits on a line
    double load[3];  // 1, 5 and 15 minutes
    bool loadKnown;
};

Status fixedStatus() {
    return {"12:34:56", "2025-06-01", "raspberrypi", {0.42, 0.30, 0.15}, true};
}

Status machineStatus() {
    Status status{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(status.time, sizeof status.time, "%H:%M:%S", &local);
    std::strftime(status.date, sizeof status.date, "%Y-%m-%d", &local);
    char host[256] = "";
    if (gethostname(host, sizeof host) != 0) {
        std::strcpy(host, "?");
    }
    host[sizeof host - 1] = '\0';
    constexpr int kHostShown = sizeof status.host - 1;  // a longer name is cut
    std::snprintf(status.host, sizeof status.host, "%.*s", kHostShown, host);
    status.loadKnown = getloadavg(status.load, 3) == 3;
    return status;
}

// The screen as it is drawn; the panel gets what changed at each flush.
Canvas screen;

// Columns xStart .. xEnd - 1 and rows yStart .. yEnd - 1, as LCD_SetArealColor fills them.
void fill(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour) {
    screen.fillRect({xStart, yStart, xEnd, yEnd}, colour);
}

enum class Page { Clock, Load };

void drawFrame(Page page) {
    screen.fill(BLACK);
    fill(0, 0, LCD_WIDTH, 18, BLUE);
    const bool clock = page == Page::Clock;
    GUI_DisString_EN(4, 3, clock ? "STATUS" : "LOAD", &Font12, BLUE, WHITE);
    GUI_DisString_EN(100, 3, clock ? "1/2" : "2/2", &Font12, BLUE, WHITE);
    if (clock) {
        GUI_DisString_EN(4, 80, "host", &Font8, BLACK, kGrey);
    } else {
        constexpr const char* kLabels[] = {"1 min", "5 min", "15 min"};
        for (Coord row = 0; row < 3; ++row) {
            GUI_DisString_EN(4, static_cast<Coord>(26 + 30 * row), kLabels[row], &Font12, BLACK,
                             kGrey);
        }
    }
    GUI_DisString_EN(4, 116, "K1 page  K3 quit", &Font8, BLACK, kGrey);
}

// The bars share one scale: a whole number of loads, at least 1, that holds the largest.
void drawLoad(const Status& status) {
    const double largest = std::max({status.load[0], status.load[1], status.load[2], 1.0});
    const double scale = static_cast<double>(static_cast<int>(largest + 0.999));
    for (Coord row = 0; row < 3; ++row) {
        const Coord top = static_cast<Coord>(26 + 30 * row);
        char value[16] = "n/a";
        Coord filled = 0;
        if (status.loadKnown) {
            std::snprintf(value, sizeof value, "%5.2f", status.load[row]);
            filled = static_cast<Coord>(kBarWidth * std::min(status.load[row] / scale, 1.0));
        }
        GUI_DisString_EN(84, top, value, &Font12, BLACK, WHITE);
        const Coord barTop = static_cast<Coord>(top + 15);
        const Coord barBottom = static_cast<Coord>(barTop + 6);
        fill(kBarLeft, barTop, kBarLeft + filled, barBottom, GREEN);
        fill(kBarLeft + filled, barTop, kBarLeft + kBarWidth, barBottom, kDarkGrey);
    }
}

void drawValues(Page page, const Status& status) {
    if (page == Page::Clock) {
        GUI_DisString_EN(4, 30, status.time, &Font20, BLACK, YELLOW);
        GUI_DisString_EN(4, 56, status.date, &Font12, BLACK, GREEN);
        GUI_DisString_EN(4, 90, status.host, &Font12, BLACK, WHITE);
    } else {
        drawLoad(status);
    }
}

// A key counts once, when it goes down (the board pulls the lines up: held reads 0).
struct Key {
    uint16_t pin;
    bool held = false;
    bool pressed() {
        const bool now = DEV_Digital_Read(pin) == 0;
        const bool wentDown = now && !held;
        held = now;
        return wentDown;
    }
};

int usage(std::FILE* to, int status) {
    std::fputs(
        "usage: status_screen [--fixed] [--board auto|kernel|register|sim]\n"
        "  --fixed  show fixed values instead of the clock, host name and load\n"
        "  --board  the way to the board (default auto)\n",
        to);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool fixed = false;
    lcdboard::BoardChoice board = lcdboard::BoardChoice::Auto;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed") == 0) {
            fixed = true;
        } else if (std::strcmp(argv[i], "--board") == 0 && i + 1 < argc &&
                   lcdboard::parseBoardChoice(argv[i + 1], board)) {
            ++i;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            return usage(stdout, 0);
        } else {
            std::fprintf(stderr, "status_screen: unknown option \"%s\"\n", argv[i]);
            return usage(stderr, 2);
        }
    }
    if (const lcdboard::BoardError error = lcdboard::openBoard(board)) {
        std::fprintf(stderr, "status_screen: %s\n", error.message());
        return 1;
    }
    LCD_Init(SCAN_DIR_DFT);
    GUI_DrawInto(&screen);

    Page page = Page::Clock;
    Status status = fixed ? fixedStatus() : machineStatus();
    drawFrame(page);
    drawValues(page, status);
    GUI_Flush(screen);
    Key pageKey{PIN_KEY1};
    Key quitKey{PIN_KEY3};
    for (uint32_t poll = 1;; ++poll) {
        if (quitKey.pressed()) {
            break;
        }
        const bool turn = pageKey.pressed();
        if (turn) {
            page = page == Page::Clock ? Page::Load : Page::Clock;
            drawFrame(page);
        }
        if (poll % kRefreshPolls == 0 && !fixed) {
            status = machineStatus();
        }
        if (turn || (poll % kRefreshPolls == 0 && !fixed)) {
            drawValues(page, status);
            GUI_Flush(screen);
        }
        DEV_Delay_ms(kPollMs);
    }
    screen.fill(BLACK);
    GUI_Flush(screen);
    lcdboard::closeBoard();
    return 0;
}
