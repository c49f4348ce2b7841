// SPDX-License-Identifier: MIT
#include "process_probes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Lets a test look at its own process: which descriptors are open, whether fork works, and what
// reached standard error. A capture points descriptor 2 at a memory file until Restore() puts the
// saved one back; Text() and the destructor both go through it. Text() closes the memory file
// after reading it, so a second call returns an empty string.
std::set<int> OpenDescriptors() {
    std::set<int> open;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return open;
    }
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // The listing includes the descriptor that opendir holds, which is gone once this returns.
        if (entry->d_name[0] != '.' && fd != dirfd(dir)) {
            open.insert(fd);
        }
    }
    closedir(dir);
    return open;
}

bool ChildProcessesWork() {
    static const bool works = [] {
        const pid_t child = fork();
        if (child == 0) {
            _exit(0);
        }
        if (child < 0) {
            return false;
        }
        for (int waited = 0; waited < 500; ++waited) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return false;
    }();
    return works;
}

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    capture_ = memfd_create("stderr", 0);
    dup2(capture_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    Restore();
}

void StderrCapture::Restore() {
    if (saved_ < 0) {
        return;
    }
    // Text still buffered belongs to the capture, so it goes out before descriptor 2 changes back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
}

std::string StderrCapture::Text() {
    Restore();
    std::string text;
    if (capture_ < 0) {
        return text;
    }
    char chunk[256];
    ssize_t got = 0;
    off_t offset = 0;
    // Reads by explicit offset, because the writes left the file's own position at the end.
    while ((got = pread(capture_, chunk, sizeof chunk, offset)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    close(capture_);
    capture_ = -1;
    return text;
}
