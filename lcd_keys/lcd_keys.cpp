// SPDX-License-Identifier: MIT
#include "lcd_keys.h"

#include <errno.h>
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "KEY_Events.h"
#include "key_map.h"
#include "message_text.h"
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

// The signals that end the program. SIGTERM, SIGINT and SIGHUP are its way to stop (status 0);
// any other whose usual action ends a process ends it as that signal does, after the same
// clean-up (the device removed, the lines released).
constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};
constexpr std::array kOtherEndingSignals = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                            SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// Written by the handler while forward() reads it, hence volatile and the one integer type the
// language grants for that.
volatile sig_atomic_t stopSignal = 0;

// The first signal is the one that ends the program. One that comes between the loop's look at
// stopSignal and its wait in the kernel would not end that wait: the alarm ends it a second
// later (alarm is async-signal-safe).
void onStopSignal(int signal) {
    if (stopSignal == 0) {
        stopSignal = signal;
    }
    alarm(1);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    for (int signal : kOtherEndingSignals) {
        sigaddset(&set, signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&set, signal);
    }
    return set;
}

// From the first moment: the ending signals held back until the program waits for keys, so that
// one coming while it starts ends it as cleanly as one coming later. Without SA_RESTART, so that
// the wait for the next key ends at once.
void catchEndingSignals() {
    const sigset_t set = endingSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_mask = set;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) == 1) {
            sigaction(signal, &action, nullptr);
        }
    }
}

void letEndingSignalsIn() {
    const sigset_t set = endingSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// After the clean-up: a signal other than the three of stopping ends the process as it would
// have without a handler.
int endAsSignalled(int status) {
    const int signal = stopSignal;
    if (signal == 0 ||
        std::find(kStopSignals.begin(), kStopSignals.end(), signal) != kStopSignals.end()) {
        return status;
    }
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    return status;
}

// Writes the usage text; false when the writing failed.
bool usage(FILE* to) {
    std::fprintf(to,
                 "usage: lcd-keys [-c FILE] [-m INPUT=KEY,...] [-d MS]\n"
                 "The board's joystick and keys as a keyboard (through /dev/uinput).\n"
                 "  -c, --config FILE    key map file (default %s, when it exists)\n"
                 "  -m, --map LIST       INPUT=KEY pairs over the file's, e.g. K1=KEY_ESC\n"
                 "                       (INPUT: UP DOWN LEFT RIGHT PRESS K1 K2 K3)\n"
                 "  -d, --debounce MS    debounce time, 0 to %u ms (default 5)\n"
                 "  -l, --list           the key names KEY can be, with their codes\n"
                 "  -h, --help           this text\n",
                 kDefaultConfig, static_cast<unsigned>(kMaxDebounceMs));
    return std::fflush(to) == 0 && std::ferror(to) == 0;
}

struct Options {
    // These values stand where neither the file nor an option sets another; the 5 is also written
    // out in the usage text.
    FileSettings settings{defaultKeyMap(), 5};
};

// Writes the key names with their codes, one a line; false when the writing failed.
bool listKeys() {
    for (const KeyName& key : keyNames()) {
        std::fprintf(stdout, "%.*s %u\n", static_cast<int>(key.name.size()), key.name.data(),
                     static_cast<unsigned>(key.code));
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// A main output written: status 0, or 1 after saying on standard error that it failed.
int written(bool done, const char* what) {
    if (done) {
        return 0;
    }
    std::fprintf(stderr, "lcd-keys: writing the %s failed: %s\n", what, std::strerror(errno));
    return 1;
}

// false: the program ends with the status given.
bool parseOptions(int argc, char** argv, Options& options, int& status) {
    static const option kLong[] = {
        {"config", required_argument, nullptr, 'c'},   {"map", required_argument, nullptr, 'm'},
        {"debounce", required_argument, nullptr, 'd'}, {"list", no_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},           {nullptr, 0, nullptr, 0}};
    std::string config;
    bool configGiven = false;
    std::string maps;
    const char* debounce = nullptr;
    optind = 1;
    opterr = 0;  // its messages would show the option's bytes raw
    for (int c; (c = getopt_long(argc, argv, ":c:m:d:lh", kLong, nullptr)) != -1;) {
        switch (c) {
            case 'c':
                config = optarg;
                configGiven = true;
                break;
            case 'm':
                maps.append(maps.empty() ? "" : ",").append(optarg);
                break;
            case 'd':
                debounce = optarg;
                break;
            case 'h':
                status = written(usage(stdout), "help");
                return false;
            case 'l':
                status = written(listKeys(), "list of keys");
                return false;
            case ':':
                std::fprintf(stderr, "lcd-keys: option %s needs a value\n",
                             quotedText(argv[optind - 1]).c_str());
                usage(stderr);
                status = 2;
                return false;
            default:
                // A short option by its letter (it may stand in a group such as -xy).
                std::fprintf(stderr, "lcd-keys: unknown option %s\n",
                             quotedText(optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                                    : std::string(argv[optind - 1]))
                                 .c_str());
                usage(stderr);
                status = 2;
                return false;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "lcd-keys: unexpected argument %s\n",
                     quotedText(argv[optind]).c_str());
        usage(stderr);
        status = 2;
        return false;
    }
    std::string error;
    bool missing = false;
    const std::string path = configGiven ? config : kDefaultConfig;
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
        errno = 0;
        const unsigned long ms = std::strtoul(debounce, &end, 10);
        if (*debounce < '0' || *debounce > '9' || *end != '\0' || errno != 0 ||
            ms > kMaxDebounceMs) {
            std::fprintf(stderr, "lcd-keys: --debounce takes whole milliseconds from 0 to %u\n",
                         static_cast<unsigned>(kMaxDebounceMs));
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
    catchEndingSignals();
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
    UinputKeyboard keyboard;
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
    letEndingSignalsIn();
    status = forward(options.settings.map, keyboard);
    keyboard.destroy();
    KEY_InputsClose();
    return endAsSignalled(status);
}

}  // namespace lcdkeys
