// SPDX-License-Identifier: MIT
// A picture file opened without waiting (a FIFO or a device is refused, not waited on), its
// kind told by its first bytes, and handed to its decoder.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "picture_rows.h"
#include "regular_file.h"

namespace media {

namespace {

// The file, open for reading, when it is a regular file; otherwise nullptr and why.
std::FILE* openRegular(const std::string& path, uint64_t& size, std::string& error) {
    const int fd = detail::openRegularFile(path, size, error);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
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
