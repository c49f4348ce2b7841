#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "quoted.h"

namespace boardsim {

namespace {

// A temporary's name keeps this much of the target's, so that it stays within a name's limit.
constexpr std::size_t kKeptNameLength = 100;
constexpr int kTemporaryAttempts = 100;

std::string reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// A new file beside path, named after it and this process; its descriptor, or -1 with errno set.
int createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    const std::string name = target.filename().string().substr(0, kKeptNameLength);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const std::string unique = "." + name + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)) + ".tmp";
        temporary = (folder / unique).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string& why) {
    discard();
    path_ = path;
    struct stat found {};
    const bool exists = ::lstat(path.c_str(), &found) == 0;
    if (!exists && errno != ENOENT) {
        why = reason(errno);
        return false;
    }
    int fd = -1;
    if (!exists || S_ISREG(found.st_mode)) {
        fd = createTemporary(path, temporary_);
        // A file replaced keeps its permissions.
        if (fd >= 0 && exists) {
            ::fchmod(fd, found.st_mode & 07777);
        }
    } else {
        temporary_.clear();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0) {
        why = reason(errno);
        temporary_.clear();
        return false;
    }
    stream_ = ::fdopen(fd, "w");
    if (stream_ == nullptr) {
        why = reason(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& why) {
    if (stream_ == nullptr) {
        why = "it is not open";
        return false;
    }
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0;
    int error = errno;
    bool written = flushed && !std::ferror(stream_);
    if (flushed && !written) {
        error = 0;  // an earlier write failed; its reason is gone
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (written && !closed) {
        written = false;
        error = errno;
    }
    if (written && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        why = error != 0 ? reason(error) : "a write to it failed";
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool writeOutputFile(const std::string& path, std::string_view content, std::string& error) {
    OutputFile file;
    std::string why;
    if (!file.open(path, why)) {
        error = "cannot create " + printable(path) + ": " + why;
        return false;
    }
    const bool written =
        std::fwrite(content.data(), 1, content.size(), file.stream()) == content.size() &&
        !std::ferror(file.stream());
    const int writeError = errno;
    if (!written) {
        file.discard();
        error = "cannot write " + printable(path) + ": " + reason(writeError);
        return false;
    }
    if (!file.commit(why)) {
        error = "cannot write " + printable(path) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace boardsim
