// SPDX-License-Identifier: MIT
#include "lcd_keys.h"

#include <errno.h>
#include <getopt.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "KEY_Events.h"
#include "key_map.h"
#include "uinput_keyboard.h"

namespace lcdkeys {

namespace {

// Turns the command line into settings, opens the board's inputs and a virtual keyboard, then
// passes key events from one to the other until a signal comes. Settings come in layers, built-in
// values first, then the configuration file, then --map and --debounce, so that the later one
// wins. The inputs are opened before the device and the device before the events start; a failure
// on the way gives back what was already had. The signal handler and the forwarding loop share
// stopSignal alone, which lets the loop return normally and the device be removed before exit.
constexpr const char* kDefaultConfig = "/etc/lcd-keys.conf";

// Written by the handler while forward() reads it, hence volatile and the one integer type the
// language grants for that.
volatile sig_atomic_t stopSignal = 0;

// Stores the number and nothing else, because stdio may not be used in a handler; the cleanup
// waits in run() until forward() returns.
void onStopSignal(int signal) {
    stopSignal = signal;
}

// Without SA_RESTART, so that the wait for the next key ends at once.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: lcd-keys [-c FILE] [-m INPUT=KEY,...] [-d MS]\n"
                 "The board's joystick and keys as a keyboard (through /dev/uinput).\n"
                 "  -c, --config FILE    key map file (default %s, when it exists)\n"
                 "  -m, --map LIST       INPUT=KEY pairs over the file's, e.g. K1=KEY_ESC\n"
                 "                       (INPUT: UP DOWN LEFT RIGHT PRESS K1 K2 K3)\n"
                 "  -d, --debounce MS    debounce time, 0 to 1000 ms (default 5)\n"
                 "  -h, --help           this text\n",
                 kDefaultConfig);
}

struct Options {
    // These values stand where neither the file nor an option sets another; the 5 is also written
    // out in the usage text.
    FileSettings settings{defaultKeyMap(), 5};
};

// false: the program ends with the status given.
bool parseOptions(int argc, char** argv, Options& options, int& status) {
    static const option kLong[] = {{"config", required_argument, nullptr, 'c'},
                                   {"map", required_argument, nullptr, 'm'},
                                   {"debounce", required_argument, nullptr, 'd'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    std::string config;
    bool configGiven = false;
    std::string maps;
    const char* debounce = nullptr;
    // getopt keeps its place in a global, so it is put back to the first argument in case run() is
    // called again in one process.
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, "c:m:d:h", kLong, nullptr)) != -1;) {
        switch (c) {
            case 'c':
                config = optarg;
                configGiven = true;
                break;
            case 'm':
                // Repeated options join into one list: -m K1=KEY_ESC -m K2=KEY_TAB becomes
                // "K1=KEY_ESC,K2=KEY_TAB". It is applied after the file has been read, since it
                // has to win over it.
                maps.append(maps.empty() ? "" : ",").append(optarg);
                break;
            case 'd':
                // Only remembered here and checked after the file is read; the last -d given
                // counts.
                debounce = optarg;
                break;
            case 'h':
                usage(stdout);
                status = 0;
                return false;
            default:
                usage(stderr);
                status = 2;
                return false;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "lcd-keys: unexpected argument \"%s\"\n", argv[optind]);
        usage(stderr);
        status = 2;
        return false;
    }
    std::string error;
    bool missing = false;
    const std::string path = configGiven ? config : kDefaultConfig;
    // A file that is not there is an error only when -c named it. One that exists but cannot be
    // used ends the program even at the default path.
    if (!readConfigFile(path, options.settings, error, missing) && (configGiven || !missing)) {
        std::fprintf(stderr, "lcd-keys: %s\n", error.c_str());
        status = 2;
        return false;
    }
    if (!maps.empty() && !applyMapText(maps, options.settings.map, error)) {
        std::fprintf(stderr, "lcd-keys: --map: %s\n", error.c_str());
        status = 2;
        return false;
    }
    if (debounce != nullptr) {
        char* end = nullptr;
        // strtoul tells an overflow through errno alone and does not clear it on success.
        errno = 0;
        const unsigned long ms = std::strtoul(debounce, &end, 10);
        // The digit test comes first because strtoul would take " 5", "+5" and, as 0, an empty
        // text. "20ms" stops at the m and fails on *end; 1000 passes, 1001 does not.
        if (*debounce < '0' || *debounce > '9' || *end != '\0' || errno != 0 || ms > 1000) {
            std::fprintf(stderr, "lcd-keys: --debounce takes whole milliseconds from 0 to 1000\n");
            status = 2;
            return false;
        }
        options.settings.debounceMs = static_cast<uint32_t>(ms);
    }
    return true;
}

// Key events to the device until a signal; 0 then, 1 when waiting or writing failed.
int forward(const KeyMap& map, UinputKeyboard& keyboard) {
    while (stopSignal == 0) {
        KeyEvent event{};
        const int got = KEY_WaitEvent(&event, -1);
        if (got < 0) {
            // A stop signal interrupts the wait and shows up here; going round again lets the loop
            // condition see it, while an unrelated signal just leads to another wait.
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "lcd-keys: waiting for the keys failed: %s\n",
                         std::strerror(errno));
            return 1;
        }
        // The input's number is the index into the map. send() prints its own failure, so nothing
        // is added here.
        if (got == 1 && !keyboard.send(map[static_cast<std::size_t>(event.input)], event.pressed)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    Options options;
    int status = 0;
    if (!parseOptions(argc, argv, options, status)) {
        return status;
    }
    // The backend has said why (a line another program holds, a missing permission).
    if (KEY_InputsOpen() != 0) {
        if (errno == ENOTSUP) {
            std::fprintf(stderr, "lcd-keys: this build has no edge events of the kernel\n");
        }
        return 1;
    }
    // Once the inputs are had: the handlers in force are this program's own.
    catchStopSignals();
    UinputKeyboard keyboard;
    // A failed create() has already closed its node, which leaves only the inputs to give back.
    if (!keyboard.create(options.settings.map)) {
        KEY_InputsClose();
        return 1;
    }
    // The kernel repeats a held key itself (EV_REP); the events bring presses and releases.
    KeyEventSettings settings;
    settings.debounceMs = options.settings.debounceMs;
    settings.repeatDelayMs = 0;
    if (KEY_EventsStart(&settings) != 0) {
        keyboard.destroy();
        KEY_InputsClose();
        return 1;
    }
    // Whether a signal or an error ended the loop, the same cleanup follows, in the reverse order
    // of opening, and the status is kept for the end.
    status = forward(options.settings.map, keyboard);
    keyboard.destroy();
    KEY_InputsClose();
    return status;
}

}  // namespace lcdkeys
