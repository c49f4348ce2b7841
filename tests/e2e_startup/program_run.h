// Runs a program as a child process and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1;  // -1 when it did not exit normally (killed by a signal)
    std::string out;
    std::string err;
};

// argv[0] is the program's path. environment holds "NAME=value" entries and is all the child
// sees; workingDirectory is where it runs.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& workingDirectory);
