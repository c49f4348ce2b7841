// SPDX-License-Identifier: MIT
// A picture file opened without waiting (a FIFO or a device is refused, not waited on), its
// kind told by its first bytes, and handed to its decoder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "picture_rows.h"

namespace media {

namespace {

// The file, open for reading, when it is a regular file; otherwise nullptr and why.
std::FILE* openRegular(const std::string& path, uint64_t& size, std::string& error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
    } else if (std::FILE* file = ::fdopen(fd, "rb"); file == nullptr) {
        error = std::strerror(errno);
    } else {
        size = static_cast<uint64_t>(status.st_size);
        return file;
    }
    ::close(fd);
    return nullptr;
}

std::string decode(std::FILE* file, uint64_t size, ReadFor readFor, Picture& picture) {
    unsigned char magic[4] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::rewind(file);
    if (got >= 4 && std::memcmp(magic, "\x89PNG", 4) == 0) {
        return detail::decodePng(file, readFor, picture);
    }
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        return detail::decodeJpeg(file, readFor, picture);
    }
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        return detail::decodeBmp(file, size, readFor, picture);
    }
    return std::ferror(file) != 0 ? "cannot be read" : "neither PNG, JPEG nor BMP";
}

}  // namespace

std::string readPicture(const std::string& path, Picture& picture, ReadFor readFor) {
    picture = Picture{};
    std::string error;
    uint64_t size = 0;
    std::FILE* file = openRegular(path, size, error);
    if (file != nullptr) {
        try {
            error = decode(file, size, readFor, picture);
        } catch (const std::bad_alloc&) {
            error = detail::kNoMemory;
        }
        std::fclose(file);
    }
    if (!error.empty()) {
        picture = Picture{};
        return path + ": " + error;
    }
    return "";
}

}  // namespace media
