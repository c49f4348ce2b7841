// SPDX-License-Identifier: MIT
// What a live view borrows from the process, and gives back on every way out: standard error
// (held in a temporary file while the view is up, written out afterwards), the terminal's
// settings, and the ending signals of ending_signals.h (the first Ctrl-C, SIGTERM, SIGHUP, ...
// ends the run as closing the view would; a second one, or a fatal signal, restores everything
// and meets the handling from before the view, the run's).
#pragma once

#include <string>
#include <string_view>

struct termios;

namespace boardsim::viewguard {

// Starts holding standard error and handling signals; the first ending signal calls
// onInterrupt (from the signal handler: it must be async-signal-safe). False with error filled
// when the temporary file cannot be made.
bool begin(std::string& error, void (*onInterrupt)());
// The terminal a view has taken: fd, its settings before, and the bytes that leave the view's
// screen. They are restored by end() and by any fatal signal or exit.
void keepTerminal(int fd, const termios& saved, std::string_view leave);
// Restores the terminal now (before the view closes it).
void releaseTerminal();
// Whether the process was continued after a stop (SIGCONT) since the last call; the shell that
// stopped it may have set the terminal back to its own settings meanwhile. While a view is up.
bool takeContinued();
// Restores the terminal, gives standard error back (with what waited) and the signals their
// earlier handling. Safe to call more than once.
void end();

}  // namespace boardsim::viewguard
