// SPDX-License-Identifier: MIT
// A program of one's own that reads the keys as events through the installed library: it prints
// each event until none comes for a second.
#include <cstdio>

#include "DEV_Config.h"
#include "KEY_Events.h"

int main() {
    if (DEV_ModuleInit() != 0 || KEY_EventsStart(nullptr) != 0) {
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
    DEV_ModuleExit();
    return 0;
}
