// SPDX-License-Identifier: MIT
// What survives of a program's output when Ctrl-C ends it: a child of this process prints with
// the C library onto a pipe and is ended by SIGINT's default action; the pipe holds what had
// been written out by then.
#pragma once

#include <string>

namespace testsupport {

struct InterruptedPrint {
    std::string out;             // what reached the pipe
    bool endedBySigint = false;  // the child was ended by the signal, not otherwise
};

InterruptedPrint printThenInterrupt(const std::string& text);

}  // namespace testsupport
