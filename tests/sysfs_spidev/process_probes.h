// SPDX-License-Identifier: MIT
// What a test can see of its own process: the open descriptors, what went to standard error,
// and whether it can run child processes.
#pragma once

#include <set>
#include <string>

// The numbers of the descriptors open in this process.
std::set<int> OpenDescriptors();

// True when a forked child runs and ends (once per process; it waits at most 5 s). Some
// process emulators hang forked children; tests that need one skip there.
bool ChildProcessesWork();

// Sends standard error to a private file while it lives; Text() returns what arrived.
class StderrCapture {
  public:
    StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture();
    std::string Text();  // ends the capture

  private:
    void Restore();
    int saved_ = -1;
    int capture_ = -1;
};
