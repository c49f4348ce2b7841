// SPDX-License-Identifier: MIT
// Child processes for the tests that watch a run: start one with its own environment and
// output files, wait for it with a time limit, and poll for a condition with one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace viewstest {

struct ChildOptions {
    std::vector<std::string> argv;
    // Set on top of the test's environment, from which every BOARDSIM_ variable is removed.
    std::vector<std::pair<std::string, std::string>> env;
    std::string folder;      // working directory; empty: the test's
    std::string stdoutPath;  // empty: /dev/null
    std::string stderrPath;  // empty: /dev/null
    int keepFd = -1;         // a descriptor the child inherits
};

class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // a child still running is killed

    bool start(const ChildOptions& options, std::string& error);
    pid_t pid() const { return pid_; }
    // The exit status (128 + signal for a signal) once the child has ended within timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    void signal(int number);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Whether a program of that name is on the PATH.
bool onPath(const std::string& program);
// Runs a shell command and returns its standard output; status gets its exit status.
std::string commandOutput(const std::string& command, int& status);

// Calls condition until it holds or timeout passes; true if it held.
bool eventually(std::chrono::milliseconds timeout, const std::function<bool()>& condition);

}  // namespace viewstest
