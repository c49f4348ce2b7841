/*
 * Forks a child that redirects its streams, sets up its environment and becomes the program, while
 * the parent waits and reads the results back. The two sides share just the files .stdout and
 * .stderr in options.folder, which the parent reads once the child has ended and then removes, so
 * runs that overlap need different folders.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Child side: never returns. Status 127 means the program could not be started.
[[noreturn]] void startChild(const std::string& program, const RunOptions& options,
                             const std::string& outPath, const std::string& errPath) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    // The files are opened before the chdir, so a relative folder still resolves from the caller's
    // directory, and before the rights are dropped.
    if (out < 0 || err < 0 || none < 0 || ::dup2(none, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(options.folder.c_str()) != 0) {
        ::_exit(127);
    }
    // Only the settings asked for reach the simulated board.
    std::vector<std::string> names;
    // Names are collected first because unsetenv shifts the array being walked; "BOARDSIM_END=5"
    // yields "BOARDSIM_END".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "BOARDSIM_", 9) == 0) {
            const char* eq = std::strchr(*entry, '=');
            names.emplace_back(*entry, eq != nullptr ? static_cast<std::size_t>(eq - *entry)
                                                     : std::strlen(*entry));
        }
    }
    for (const std::string& name : names) {
        ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : options.env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(127);
    }
    if (options.unprivileged && ::geteuid() == 0) {
        ::_exit(127);  // never run the real program with root rights off a Raspberry Pi
    }
    // The pointers borrow from program and options, which live until execv replaces the process.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : options.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const RunOptions& options) {
    const std::string outPath = options.folder + "/.stdout";
    const std::string errPath = options.folder + "/.stderr";
    ProgramRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        startChild(program, options, outPath, errPath);
    }
    int status = 0;
    // Without a child to wait for, the caller gets status -1 and empty texts.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}
