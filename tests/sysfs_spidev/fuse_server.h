// SPDX-License-Identifier: MIT
// Serves a FUSE filesystem from a child process of the test. The stand-ins for kernel
// interfaces build on it: the code under test reaches them through the real system calls.
// A separate process (rather than a thread) keeps the test process free to exit at any point,
// even with files of the mount still open, since their last flush needs a live server.
#pragma once

#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <sys/types.h>

#include <fcntl.h>

#include <string>

// The open flags a stand-in records: those with the same value on every Linux architecture.
// The kernel adds others of its own (O_LARGEFILE) that say nothing about the caller.
inline constexpr int kMeaningfulOpenFlags =
    O_ACCMODE | O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC | O_APPEND | O_NONBLOCK | O_SYNC;

class FuseServer {
  public:
    FuseServer() = default;
    FuseServer(const FuseServer&) = delete;
    FuseServer& operator=(const FuseServer&) = delete;
    ~FuseServer() { Stop(); }

    // Forks a server that mounts the operations at an existing directory and serves them;
    // its callbacks find `context` (as copied into the child) as
    // fuse_get_context()->private_data, so state they share with the test must live in shared
    // memory. Every request is answered afresh: no entry, attribute or page caching. Returns
    // "" once the mount is in place, otherwise why it is not.
    std::string Start(const fuse_operations& operations, void* context,
                      const std::string& mountPoint);
    // Ends the server and removes the mount.
    void Stop();
    // False once the server has ended on its own (it crashed, say).
    bool Serving();

  private:
    pid_t server_ = -1;
    std::string mountPoint_;
};
