/*
 * Runs a FUSE filesystem on a background thread: Mount creates the handle, attaches it and starts
 * the loop, and Unmount stops the loop before freeing the handle. A non-null fuse_ marks a running
 * server, so Unmount does nothing before a successful Mount or when called again.
 */
#include "fuse_server.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FuseServer::Mount(const fuse_operations& operations, void* context,
                              const std::string& mountPoint) {
    const int probe = open("/dev/fuse", O_RDWR);
    if (probe < 0) {
        return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    }
    close(probe);
    operations_ = operations;
    // libfuse replaces private_data with whatever init returns, so the current value is handed
    // back to keep the caller's context.
    operations_.init = [](fuse_conn_info*, fuse_config* config) {
        config->entry_timeout = 0;
        config->negative_timeout = 0;
        config->attr_timeout = 0;
        config->direct_io = 1;
        return fuse_get_context()->private_data;
    };
    char program[] = "standin";
    char* argv[] = {program};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    fuse_ = fuse_new(&args, &operations_, sizeof operations_, context);
    if (fuse_ == nullptr) {
        return "fuse_new failed";
    }
    if (fuse_mount(fuse_, mountPoint.c_str()) != 0) {
        fuse_destroy(fuse_);
        fuse_ = nullptr;
        return "cannot mount a FUSE filesystem at " + mountPoint;
    }
    mountPoint_ = mountPoint;
    loop_ = std::thread([f = fuse_] { fuse_loop(f); });
    return "";
}

void FuseServer::Unmount() {
    if (fuse_ == nullptr) {
        return;
    }
    // Detaching the mount severs the connection, which ends the loop's wait for requests.
    fuse_exit(fuse_);
    umount2(mountPoint_.c_str(), MNT_DETACH);
    // The thread must have left fuse_loop before the handle it works on is destroyed.
    loop_.join();
    fuse_unmount(fuse_);
    fuse_destroy(fuse_);
    fuse_ = nullptr;
}

bool RequestFromThisProcess() {
    // This directory has an entry for each thread of the process, named by thread id.
    const std::string task = "/proc/self/task/" + std::to_string(fuse_get_context()->pid);
    return access(task.c_str(), F_OK) == 0;
}
