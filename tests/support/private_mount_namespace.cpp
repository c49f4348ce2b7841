// SPDX-License-Identifier: MIT
#include "private_mount_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string Enter() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            return Failure("unshare(CLONE_NEWNS)");
        }
    } else {
        // Without root a user namespace gives the rights to mount, mapped to our own ids.
        const std::string uid = std::to_string(getuid());
        const std::string gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return Failure("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        }
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + gid + " 1")) {
            return Failure("mapping the user and group ids into the new user namespace");
        }
    }
    // Copies of shared mounts would still pass new mounts back to the parent namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failure("making every mount private");
    }
    return "";
}

}  // namespace

std::string EnterPrivateMountNamespace() {
    static const std::string failure = Enter();
    return failure;
}
