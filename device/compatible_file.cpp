// SPDX-License-Identifier: MIT
#include "compatible_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace socguard {

// Loads a small file whole into the caller's buffer: readCompatibleFile checks the path and opens
// it, then readCompatible drains the descriptor. The text returned points into that buffer, so the
// buffer must outlive it. Filling all 4097 bytes, one over the limit, gives TooLong.
CompatibleList readCompatible(int fd, CompatibleBuffer& buffer) {
    std::size_t length = 0;
    while (length < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {CompatibleStatus::Unreadable, {}, errno};
        }
        // Only a read of 0 marks the end; a short read just moves length on and the loop asks
        // again.
        if (got == 0) {
            return {CompatibleStatus::Read, std::string_view(buffer.data(), length)};
        }
        length += static_cast<std::size_t>(got);
    }
    return {CompatibleStatus::TooLong};
}

CompatibleList readCompatibleFile(const char* path, CompatibleBuffer& buffer) {
    // Looked at before it is opened, so that nothing but a regular file is ever opened; checked
    // again once open, in case it was replaced meanwhile.
    struct stat before {};
    if (::stat(path, &before) != 0) {
        const int error = errno;
        return error == ENOENT ? CompatibleList{CompatibleStatus::Absent}
                               : CompatibleList{CompatibleStatus::Unreadable, {}, error};
    }
    if (!S_ISREG(before.st_mode)) {
        return {CompatibleStatus::NotRegular};
    }
    // Should a FIFO have taken the path's place since the stat, O_NONBLOCK keeps this open from
    // waiting for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {CompatibleStatus::Unreadable, {}, errno};
    }
    struct stat opened {};
    CompatibleList list{CompatibleStatus::NotRegular};
    if (::fstat(fd, &opened) != 0) {
        // errno is copied here, before close can overwrite it.
        list = {CompatibleStatus::Unreadable, {}, errno};
    } else if (S_ISREG(opened.st_mode)) {
        list = readCompatible(fd, buffer);
    }
    ::close(fd);
    return list;
}

}  // namespace socguard
