// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs a program in a forked child and collects its output through two unlinked temporary files,
// so a child that writes a lot cannot block on a full pipe while the parent waits for it.
// runProgram prepares the arguments and environment before the fork; startChild then redirects the
// streams, changes folder, drops rights and calls execve, in that order. Once descriptor 2 is the
// error file, a failed step writes its reason there and exits with 127, so the caller finds it in
// ProgramRun::err.
extern char** environ;

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;

// An unnamed temporary file the child writes into; -1 when none can be made.
int scratchFile() {
    char name[] = "/tmp/program-run-XXXXXX";
    const int fd = ::mkstemp(name);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even if
    // the test is killed.
    if (fd >= 0) {
        ::unlink(name);
    }
    return fd;
}

// Takes over fd and closes it. The rewind is needed because parent and child share one file
// offset, which stands where the child stopped writing.
std::string readAll(int fd) {
    std::string text;
    if (fd < 0) {
        return text;
    }
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The pointers reach into the strings' own buffers, so the strings must stay alive and unchanged
// until execve; the null ends the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& text : strings) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

[[noreturn]] void failStart(const char* what) {
    const int error = errno;
    ::dprintf(2, "cannot start the program: %s: %s\n", what, std::strerror(error));
    ::_exit(127);
}

// Child side, after fork: only calls that are safe there. Never returns.
[[noreturn]] void startChild(char* const* argv, char* const* envp, const RunOptions& options,
                             int out, int err) {
    const int none = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0 || ::dup2(none, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
        failStart("chdir");
    }
    // Groups go first and the user last: after setuid the process no longer has the right to
    // change its groups.
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        failStart("dropping root rights");
    }
    if (options.unprivileged && ::geteuid() == 0) {
        errno = EPERM;
        failStart("still root");  // never run the real program with root rights off a Pi
    }
    ::execve(argv[0], argv, envp);
    failStart(argv[0]);
}

}  // namespace

std::vector<std::string> childEnvironment(const Variables& env, bool bare) {
    std::vector<std::string> entries;
    for (char** entry = environ; !bare && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "BOARDSIM_", 9) != 0) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : env) {
        const std::string prefix = name + "=";
        // The "=" in the prefix keeps a variable A from removing AB=1. A name given twice in env
        // ends with its last value.
        std::erase_if(entries,
                      [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
        entries.push_back(prefix + value);
    }
    return entries;
}

ProgramRun runProgram(const std::string& program, const RunOptions& options) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> environment = childEnvironment(options.env, options.bareEnvironment);
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp = pointers(environment);

    ProgramRun run;
    const int out = scratchFile();
    const int err = scratchFile();
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child == 0) {
        startChild(argv.data(), envp.data(), options, out, err);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the resource usage of this one child, not a sum over several.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        run.err = "cannot start " + program + ": " + std::strerror(errno);
        ::close(out);
        ::close(err);
        return run;
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMemoryKb = usage.ru_maxrss;
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

}  // namespace testsupport
