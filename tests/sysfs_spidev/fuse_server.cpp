// SPDX-License-Identifier: MIT
#include "fuse_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "process_probes.h"

namespace {

// Serves a FUSE filesystem from a forked child, so that the test process can use the mount while
// something else answers it. Start forks, and the child mounts, reports one line through a pipe
// and then serves until it is killed; Start returns an empty string only after reading that the
// mount is in place. Serving and Stop share server_: above 0 the child runs, 0 means it has ended
// but its mount remains, and -1 means there is nothing to clean up.
constexpr int kStatusFd = 3;  // where the child reports whether its mount is in place
constexpr int kStartTimeoutMs = 20000;
constexpr char kMounted[] = "mounted";

void Report(const std::string& status) {
    const ssize_t ignored = write(kStatusFd, status.data(), status.size());
    static_cast<void>(ignored);
    close(kStatusFd);
}

// Leaves through _exit, so the child never runs the exit handlers it inherited from the test
// process.
[[noreturn]] void Serve(fuse_operations operations, void* context, const std::string& mountPoint) {
    // Zero timeouts stop the kernel from caching names and attributes, and direct_io keeps file
    // data out of the page cache, so requests reach the server. What init returns becomes the
    // private data, so the context is handed on.
    operations.init = [](fuse_conn_info*, fuse_config* config) {
        config->entry_timeout = 0;
        config->negative_timeout = 0;
        config->attr_timeout = 0;
        config->direct_io = 1;
        return fuse_get_context()->private_data;
    };
    char program[] = "standin";
    char* argv[] = {program};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    fuse* server = fuse_new(&args, &operations, sizeof operations, context);
    if (server == nullptr) {
        Report("fuse_new failed");
        _exit(1);
    }
    if (fuse_mount(server, mountPoint.c_str()) != 0) {
        Report("cannot mount a FUSE filesystem at " + mountPoint);
        _exit(1);
    }
    Report(kMounted);
    fuse_loop(server);
    _exit(0);
}

}  // namespace

std::string FuseServer::Start(const fuse_operations& operations, void* context,
                              const std::string& mountPoint) {
    if (!ChildProcessesWork()) {
        return "a forked child process does not run here (under a process emulator?)";
    }
    const int probe = open("/dev/fuse", O_RDWR);
    if (probe < 0) {
        return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    }
    close(probe);
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    const pid_t parent = getpid();
    server_ = fork();
    if (server_ == 0) {
        // The server dies with the test process, and holds none of its descriptors: a file of
        // its own mount among them would wait on itself when it exits.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would ever come.
        if (getppid() != parent) {
            _exit(1);
        }
        dup2(status[1], kStatusFd);
        close_range(kStatusFd + 1, UINT_MAX, 0);
        Serve(operations, context, mountPoint);
    }
    // With the parent's copy closed, a child that dies without reporting makes the read below
    // return 0 instead of waiting.
    close(status[1]);
    if (server_ < 0) {
        close(status[0]);
        return std::string("fork: ") + std::strerror(errno);
    }
    // Set before waiting, as Stop needs it to clean up after a failed start.
    mountPoint_ = mountPoint;
    pollfd ready{status[0], POLLIN, 0};
    std::string failure = "the server did not report within 20 s";
    if (poll(&ready, 1, kStartTimeoutMs) == 1) {
        char text[256];
        const ssize_t got = read(status[0], text, sizeof text);
        failure = got > 0 ? std::string(text, static_cast<std::size_t>(got))
                          : "the server ended before mounting";
        if (failure == kMounted) {
            failure.clear();
        }
    }
    close(status[0]);
    if (!failure.empty()) {
        Stop();
    }
    return failure;
}

bool FuseServer::Serving() {
    // WNOHANG returns at once while the child runs. An ended child is reaped here, so its number
    // must not be signalled later.
    if (server_ > 0 && waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = 0;  // ended; the mount is still to be removed
    }
    return server_ > 0;
}

void FuseServer::Stop() {
    if (server_ < 0) {
        return;
    }
    if (server_ > 0) {
        kill(server_, SIGKILL);
        // Reaps the child, which also ensures that it is gone before the mount is detached.
        waitpid(server_, nullptr, 0);
    }
    server_ = -1;
    // The connection died with the server; the mount itself stays until it is taken away.
    umount2(mountPoint_.c_str(), MNT_DETACH);
}
