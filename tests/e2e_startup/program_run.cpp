/*
 * Spawns a program with its input from /dev/null and its two output streams going to temporary
 * files, then waits and reads the files back. Because these are files and not pipes, a child that
 * prints a lot cannot block while the parent is still waiting.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// An unnamed temporary file the child writes into.
int scratchFile() {
    char name[] = "/tmp/program-run-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    // The file lives on while a descriptor is open, so it needs no later removal.
    unlink(name);
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    // The child wrote through a duplicate that shares this offset, so it stands at the end of the
    // output.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// The list points into strings, which must outlive it unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& text : strings) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& workingDirectory) {
    const int out = scratchFile();
    const int err = scratchFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    // Actions run in order before the program is loaded, so a relative args[0] is looked up from
    // workingDirectory.
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0].c_str(), &actions, nullptr,
                                    pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    // readAll closes the descriptors on the normal path; here they are closed by hand, and
    // exitStatus stays -1.
    if (spawned != 0) {
        close(out);
        close(err);
        run.err = "cannot start " + args[0];
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}
