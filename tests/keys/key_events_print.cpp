// SPDX-License-Identifier: MIT
// Prints the key events of the kernel build, for the virtual machine's cases on the real kernel:
//
//   key_events_print DEBOUNCE_MS REPEAT_DELAY_MS REPEAT_PER_SECOND
//
// prints "ready" once the inputs are watched, then one line per event,
// "INPUT press|release|repeat EVENT_NS READ_NS": the event's time and CLOCK_MONOTONIC when the
// wait returned it. Ends with status 0 on SIGTERM, 1 when the inputs could not be watched.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "KEY_Events.h"

namespace {

volatile sig_atomic_t stopping = 0;

void onStop(int) {
    stopping = 1;
}

uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

uint32_t number(const char* text) {
    return uint32_t(std::strtoul(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: key_events_print DEBOUNCE_MS REPEAT_DELAY_MS REPEAT_PER_SECOND\n");
        return 2;
    }
    // Without SA_RESTART, so that the wait ends at once.
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    KeyEventSettings settings;
    settings.debounceMs = number(argv[1]);
    settings.repeatDelayMs = number(argv[2]);
    settings.repeatPerSecond = number(argv[3]);
    if (KEY_InputsOpen() != 0 || KEY_EventsStart(&settings) != 0) {
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("ready\n");
    KeyEvent event{};
    while (!stopping) {
        const int got = KEY_WaitEvent(&event, -1);
        if (got < 0 && errno != EINTR) {
            std::perror("key_events_print: waiting");
            break;
        }
        if (got == 1) {
            const char* kind = !event.pressed ? "release" : event.repeat ? "repeat" : "press";
            const std::string_view name = KEY_InputName(event.input);
            std::printf("%.*s %s %llu %llu\n", int(name.size()), name.data(), kind,
                        static_cast<unsigned long long>(event.timeNs),
                        static_cast<unsigned long long>(monotonicNs()));
        }
    }
    KEY_EventsStop();
    KEY_InputsClose();
    return 0;
}
