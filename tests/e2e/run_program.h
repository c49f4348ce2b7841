// Runs a program as a child process in a given folder with extra environment variables, and
// collects its exit status and both output streams.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string folder{};                                    // working directory
    std::vector<std::string> args{};                         // after the program's name
    std::vector<std::pair<std::string, std::string>> env{};  // on top of a clean BOARDSIM_ set
    bool unprivileged = false;  // drop to user and group 65534 first (when started as root)
};

ProgramRun runProgram(const std::string& program, const RunOptions& options);
