// Serves a FUSE filesystem from a thread of the test process. The stand-ins for kernel
// interfaces build on it: the code under test reaches them through the real system calls.
#pragma once

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <string>
#include <thread>

class FuseServer {
  public:
    FuseServer() = default;
    FuseServer(const FuseServer&) = delete;
    FuseServer& operator=(const FuseServer&) = delete;
    ~FuseServer() { Unmount(); }

    // Mounts the operations at an existing directory and starts serving them; the callbacks
    // find `context` as fuse_get_context()->private_data (the operations' own init is not
    // called). Every request is answered afresh: no entry, attribute or page caching. Returns
    // "" on success, otherwise why not.
    std::string Mount(const fuse_operations& operations, void* context,
                      const std::string& mountPoint);
    void Unmount();

  private:
    fuse_operations operations_{};
    fuse* fuse_ = nullptr;
    std::string mountPoint_;
    std::thread loop_;
};

// True when the thread that made the current request belongs to this process (the callbacks
// may then use the caller's addresses).
bool RequestFromThisProcess();
