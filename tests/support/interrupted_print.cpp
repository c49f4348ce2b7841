// SPDX-License-Identifier: MIT
#include "interrupted_print.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace testsupport {

InterruptedPrint printThenInterrupt(const std::string& text) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return {};
    }
    std::fflush(stdout);  // nothing of this process's own output is printed twice
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        // No flush follows: the text reaches the pipe only if stdout's buffering has passed it on
        // before the signal comes.
        std::fputs(text.c_str(), stdout);
        // A handler or an ignored SIGINT inherited through fork would keep the signal from ending
        // the child.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        ::_exit(3);
    }
    ::close(ends[1]);
    InterruptedPrint result;
    char bytes[256];
    // Reading ends when the last write end closes, which is why the parent closed its own.
    // Draining before waiting keeps a child with much output from blocking on a full pipe.
    for (ssize_t got; (got = ::read(ends[0], bytes, sizeof bytes)) > 0;) {
        result.out.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    // After a failed fork child is -1, which waitpid would take as any child.
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.endedBySigint = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    }
    return result;
}

}  // namespace testsupport
