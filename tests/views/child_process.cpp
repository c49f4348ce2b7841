// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "program_run.h"

namespace viewstest {

namespace {

// The pause between two checks in wait and eventually; both can overrun their timeout by about
// this much.
constexpr std::chrono::milliseconds kPollInterval{20};

// Turns a raw wait status into one number as a shell does: exit code 3 gives 3, an end by SIGKILL
// (9) gives 137. A status that is neither gives -1.
int statusOf(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

void redirect(const std::string& path, int target, int flags) {
    const int fd = ::open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

}  // namespace

Child::~Child() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // only an unreaped child is killed. The waitpid afterwards keeps it from staying behind as a
    // zombie.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
}

bool Child::start(const ChildOptions& options, std::string& error) {
    // envp and argv hold only pointers into these strings, which therefore must stay alive and
    // unchanged until the exec. All of it is built before the fork, so the child has no need to
    // allocate.
    std::vector<std::string> environment = testsupport::childEnvironment(options.env);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Empties the stdio buffers, so the child doesn't start with a copy of the parent's pending
    // output.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // Failures from here on reach the parent only as an exit status through wait: 126 when the
    // folder can't be entered, 127 when the program can't be run. start itself returns true as
    // soon as the fork succeeded.
    if (pid_ == 0) {
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
            ::_exit(126);
        }
        redirect("", STDIN_FILENO, O_RDONLY);
        // Opened after the chdir, so a relative output path is taken from the child's folder.
        redirect(options.stdoutPath, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(options.stderrPath, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        // Clears the close-on-exec flag, without which the descriptor would be gone after the
        // exec. This happens in the child, so the parent's flag is unchanged.
        if (options.keepFd >= 0) {
            ::fcntl(options.keepFd, F_SETFD, 0);
        }
        ::setsid();  // a session of its own, without a controlling terminal
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so its status is remembered and returned again on later
    // calls. Without a started child the result is empty.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The status is checked before the deadline, so even a timeout of 0 makes one check; running
    // relies on that.
    do {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = statusOf(raw);
            return status_;
        }
        std::this_thread::sleep_for(kPollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool Child::running() {
    return pid_ > 0 && !wait(std::chrono::milliseconds(0));
}

void Child::signal(int number) {
    // running also reaps a child that has just ended, so no signal goes to a pid that is no longer
    // the child's.
    if (running()) {
        ::kill(pid_, number);
    }
}

bool onPath(const std::string& program) {
    int status = 0;
    commandOutput("command -v " + program + " >/dev/null 2>&1", status);
    return status == 0;
}

std::string commandOutput(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char chunk[4096];
    std::size_t got = 0;
    // The pipe is read to its end before pclose; a command with much output could otherwise block
    // on a full pipe and never exit.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    status = statusOf(::pclose(pipe));
    return output;
}

bool eventually(std::chrono::milliseconds timeout, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the deadline, so it is called at least once, and once more after
    // the last pause.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

}  // namespace viewstest
