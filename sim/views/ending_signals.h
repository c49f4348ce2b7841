// SPDX-License-Identifier: MIT
// The signals that end a simulated run, in one list for the run and for its live views.
#pragma once

#include <array>
#include <csignal>

namespace boardsim {

// Every signal whose usual action ends the process and that a program may catch (closing a
// terminal, Ctrl-C, kill, timers, the user's own): the first ends the run as Ctrl-C does (final
// snapshot, outputs completed), a later one ends the process at once. SIGPIPE is not among them:
// the run ignores it, so that a reader going away fails that output alone.
inline constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,  SIGTERM,   SIGUSR1,
                                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                              SIGIO,   SIGPWR,  SIGSTKFLT};
// Faults and quits: the process ends at once, with what it borrowed given back and no output's
// temporary left behind.
inline constexpr std::array kFatalSignals = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
                                             SIGILL,  SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};

}  // namespace boardsim
