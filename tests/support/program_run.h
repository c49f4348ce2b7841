// SPDX-License-Identifier: MIT
// Runs a program as a child process in a given folder with the environment asked for, and
// collects how it ended and both output streams.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
    int exitStatus = -1;  // -1 when it did not exit normally (killed by a signal)
    std::string out;
    std::string err;
    long peakMemoryKb = 0;  // the child's largest resident set, in KiB
};

struct RunOptions {
    std::string folder{};             // working directory; empty: the caller's
    std::vector<std::string> args{};  // after the program's name
    Variables env{};                  // see childEnvironment
    bool bareEnvironment = false;     // see childEnvironment
    bool unprivileged = false;        // drop to user and group 65534 first (when started as root)
};

// program is a path (no search of PATH). Standard input is /dev/null. When the program cannot be
// started it ends with status 127 and says why on its standard error.
ProgramRun runProgram(const std::string& program, const RunOptions& options);

// "NAME=value" entries for a child: the caller's environment without its BOARDSIM_ variables
// (none of it when bare), then env, each replacing a variable of the same name.
std::vector<std::string> childEnvironment(const Variables& env, bool bare = false);

}  // namespace testsupport
