// SPDX-License-Identifier: MIT
#include "program_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace doctor {

void holdStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free number is fd, as those below it are open.
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::close(held);
            }
        }
    }
}

bool standardOutputWritten() {
    // A failed write leaves nothing in the buffer, so the cause is the errno of the last write
    // tried: call this right after it.
    int error = errno;
    if (std::fflush(stdout) != 0) {
        error = errno;
    } else if (std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "lcd-doctor: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "a write failed");
    return false;
}

}  // namespace doctor
