// SPDX-License-Identifier: MIT
#include "view_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ending_signals.h"

namespace boardsim::viewguard {

namespace {

// Everything a signal handler needs, in plain storage.
struct Borrowed {
    // Set at the end of begin and cleared at the end of end(), which makes a repeated call of
    // either do nothing.
    volatile sig_atomic_t active = 0;
    int savedStderr = -1;  // the real standard error while it is held
    int heldStderr = -1;   // the temporary file it goes to meanwhile
    int terminal = -1;
    termios terminalSettings{};
    // A copy, so that a handler does not depend on the caller's string still being there;
    // keepTerminal cuts what is longer.
    std::array<char, 64> leave{};
    std::size_t leaveLength = 0;
    volatile sig_atomic_t interrupts = 0;
    volatile sig_atomic_t continued = 0;
    void (*onInterrupt)() = nullptr;
};
Borrowed borrowed;

// putBackSignals goes through this list, but begin installs SIGCONT by name. A signal added here
// needs an install there too, or an entry of earlier that was never filled would be put in force.
constexpr std::array kOtherSignals = {SIGCONT};
constexpr int kSignalLimit = 65;
// Indexed by signal number, so each signal handled here has to be below kSignalLimit.
std::array<struct sigaction, kSignalLimit> earlier{};

// A write may take only part of the data, so the rest is tried again. On an error it gives up
// silently, as a handler has nowhere to report it.
void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Only async-signal-safe calls here and below: they also run in signal handlers.
void restoreTerminal() {
    const int terminal = borrowed.terminal;
    // Cleared first, so that a later call, such as end() after releaseTerminal, leaves the
    // terminal alone. The descriptor stays open: it belongs to the caller.
    borrowed.terminal = -1;
    if (terminal >= 0) {
        writeAll(terminal, borrowed.leave.data(), borrowed.leaveLength);
        ::tcsetattr(terminal, TCSANOW, &borrowed.terminalSettings);
    }
}

void restore() {
    // The terminal comes first: held error text written while the alternate screen is still up
    // would vanish with it.
    restoreTerminal();
    if (borrowed.savedStderr >= 0) {
        ::dup2(borrowed.savedStderr, STDERR_FILENO);
        // The descriptors share one file position, which stands behind the last text written, so
        // it has to go back to 0 before the text can be copied out.
        if (borrowed.heldStderr >= 0 && ::lseek(borrowed.heldStderr, 0, SEEK_SET) == 0) {
            std::array<char, 4096> chunk;
            ssize_t got = 0;
            while ((got = ::read(borrowed.heldStderr, chunk.data(), chunk.size())) > 0) {
                writeAll(STDERR_FILENO, chunk.data(), static_cast<std::size_t>(got));
            }
        }
        ::close(borrowed.savedStderr);
        borrowed.savedStderr = -1;
    }
    // Checked apart from savedStderr, because a begin that failed halfway may have opened only one
    // of the two.
    if (borrowed.heldStderr >= 0) {
        ::close(borrowed.heldStderr);
        borrowed.heldStderr = -1;
    }
}

void putBackSignals() {
    for (int signal : kEndingSignals) {
        ::sigaction(signal, &earlier[static_cast<std::size_t>(signal)], nullptr);
    }
    for (int signal : kFatalSignals) {
        ::sigaction(signal, &earlier[static_cast<std::size_t>(signal)], nullptr);
    }
    for (int signal : kOtherSignals) {
        ::sigaction(signal, &earlier[static_cast<std::size_t>(signal)], nullptr);
    }
}

// Only leaves a mark; the view picks it up through takeContinued at its next refresh and sets up
// the terminal there.
void onContinue(int) {
    borrowed.continued = 1;
}

// The signal is blocked while its handler runs, so one raised here is delivered after the return,
// when the earlier handling is back in force.
void onFatalSignal(int signal) {
    restore();
    putBackSignals();
    // A fault repeats when the handler returns and then meets its earlier handling; any other
    // signal is sent again.
    if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) {
        ::raise(signal);
    }
}

void onEndingSignal(int signal) {
    const sig_atomic_t earlierInterrupts = borrowed.interrupts;
    borrowed.interrupts = earlierInterrupts + 1;
    // The first ending signal only calls onInterrupt, so that the run can wind down by itself. The
    // second, even a different one, restores everything and lets the signal take its earlier
    // effect. The count is shared by all of kEndingSignals.
    if (earlierInterrupts == 0) {
        if (borrowed.onInterrupt != nullptr) {
            borrowed.onInterrupt();
        }
        return;
    }
    onFatalSignal(signal);
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Lets the program's interrupted reads and writes go on after the handler instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, &earlier[static_cast<std::size_t>(signal)]);
}

}  // namespace

bool begin(std::string& error, void (*onInterrupt)()) {
    if (borrowed.active) {
        return true;
    }
    borrowed.onInterrupt = onInterrupt;
    // Text still in the buffer belongs to the real standard error and would otherwise end up in
    // the held file.
    std::fflush(stderr);
    FILE* held = std::tmpfile();
    if (held == nullptr) {
        error = std::string("cannot make a file to hold standard error: ") + std::strerror(errno);
        return false;
    }
    // The duplicate keeps the temporary file alive after fclose, and a handler can read it without
    // stdio.
    borrowed.heldStderr = ::dup(::fileno(held));
    std::fclose(held);
    borrowed.savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (borrowed.heldStderr < 0 || borrowed.savedStderr < 0 ||
        ::dup2(borrowed.heldStderr, STDERR_FILENO) < 0) {
        // The message is made before restore, whose own calls may change errno.
        error = std::string("cannot hold standard error: ") + std::strerror(errno);
        restore();
        return false;
    }
    borrowed.interrupts = 0;
    for (int signal : kEndingSignals) {
        install(signal, onEndingSignal);
    }
    for (int signal : kFatalSignals) {
        install(signal, onFatalSignal);
    }
    borrowed.continued = 0;
    install(SIGCONT, onContinue);
    borrowed.active = 1;
    static bool atExitInstalled = false;
    // begin may follow an end() in the same process; registering once is enough, as end() does
    // nothing while inactive.
    if (!atExitInstalled) {
        atExitInstalled = true;
        std::atexit(end);
    }
    return true;
}

void keepTerminal(int fd, const termios& saved, std::string_view leave) {
    borrowed.terminalSettings = saved;
    borrowed.leaveLength = std::min(leave.size(), borrowed.leave.size());
    std::memcpy(borrowed.leave.data(), leave.data(), borrowed.leaveLength);
    // Set last, because restoreTerminal acts as soon as this is not negative and needs the
    // settings and leave bytes by then. Call this before changing the terminal, and
    // releaseTerminal before closing fd.
    borrowed.terminal = fd;
}

void releaseTerminal() {
    restoreTerminal();
}

bool takeContinued() {
    if (borrowed.continued == 0) {
        return false;
    }
    borrowed.continued = 0;
    return true;
}

void end() {
    if (!borrowed.active) {
        return;
    }
    // Standard error still goes to the held file here, so the flushed text is copied out by
    // restore behind what came before it.
    std::fflush(stderr);
    // Handlers go first, so that a signal arriving during restore does not start a second restore
    // in the middle of this one.
    putBackSignals();
    restore();
    borrowed.active = 0;
}

}  // namespace boardsim::viewguard
