// SPDX-License-Identifier: MIT
// A program of one's own that reads the keys as events through the installed library: it prints
// each event until none comes for a second.
#include <cstdio>

#include <lcdboard/DEV_Config.h>
#include <lcdboard/KEY_Events.h>
#include <lcdboard/board_choice.h>

int main() {
    if (const lcdboard::BoardError error = lcdboard::openBoard(lcdboard::BoardChoice::Auto)) {
        std::fprintf(stderr, "key_events_user: %s\n", error.message());
        return 1;
    }
    if (KEY_EventsStart(nullptr) != 0) {
        return 1;
    }
    KeyEvent event{};
    while (KEY_WaitEvent(&event, 1000) == 1) {
        std::printf("%s %s\n", KEY_InputName(event.input).data(),
                    event.repeat    ? "repeat"
                    : event.pressed ? "press"
                                    : "release");
    }
    KEY_EventsStop();
    lcdboard::closeBoard();
    return 0;
}
