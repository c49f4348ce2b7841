// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "link_rule.h"
#include "quoted.h"

namespace boardsim {

namespace {

// A temporary's name keeps this much of the target's, so that it stays within a name's limit.
constexpr std::size_t kKeptNameLength = 100;
constexpr int kTemporaryAttempts = 100;

std::string reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// The temporaries being written, for removeTemporariesNow. A run has a handful of outputs open
// at once; one beyond these is still written, only not removed by a signal.
std::array<std::atomic<const char*>, 16> liveTemporaries{};

void track(const char* name) {
    for (auto& slot : liveTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name)) {
            return;
        }
    }
}

void untrack(const char* name) {
    for (auto& slot : liveTemporaries) {
        const char* held = name;
        if (slot.compare_exchange_strong(held, nullptr)) {
            return;
        }
    }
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

// The new file takes the old one's owner, group and mode; where it cannot take the owner or the
// group, it drops the set-user-ID and set-group-ID bits, which were given for the old owner.
void takeOwnerAndMode(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 07777;
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fstat(fd, &made) != 0 ||
            made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    }
    ::fchmod(fd, mode);
}

// Standard output or standard error, when it is the regular file found at the path: a
// descriptor of its own open file description, or -1.
int standardStreamAt(const struct stat& target) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::fstat(fd, &stream) == 0 && S_ISREG(stream.st_mode) &&
            stream.st_dev == target.st_dev && stream.st_ino == target.st_ino) {
            return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        }
    }
    return -1;
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string& why, OutputNaming naming) {
    discard();
    path_ = path;
    if (naming == OutputNaming::ByUser && !linksMayBeFollowed(path, why)) {
        return false;
    }
    struct stat found {};
    const bool exists = ::lstat(path.c_str(), &found) == 0;
    if (!exists && errno != ENOENT) {
        why = reason(errno);
        return false;
    }
    const bool regular = exists && S_ISREG(found.st_mode);
    int fd = -1;
    struct stat target {};
    if (naming == OutputNaming::ByUser && exists && ::stat(path.c_str(), &target) == 0 &&
        S_ISREG(target.st_mode)) {
        fd = standardStreamAt(target);
    }
    const bool replace = fd < 0 && (!exists || regular ||
                                    (naming == OutputNaming::ByRun && !S_ISDIR(found.st_mode)));
    if (replace) {
        if (regular && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            why = reason(errno);
            return false;
        }
        fd = createTemporary(path, temporary_);
        if (fd >= 0) {
            track(temporary_.c_str());
            if (regular) {
                takeOwnerAndMode(fd, found);
            }
        } else if (regular && (errno == EACCES || errno == EPERM)) {
            // The folder takes no new name: the file itself, as the shell's > would.
            temporary_.clear();
            fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        }
    } else if (fd < 0) {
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
    untrack(temporary_.c_str());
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
        untrack(temporary_.c_str());
        temporary_.clear();
    }
}

bool writeOutputFile(const std::string& path, std::string_view content, std::string& error,
                     OutputNaming naming) {
    OutputFile file;
    std::string why;
    if (!file.open(path, why, naming)) {
        error = "cannot create " + quoted(path) + ": " + why;
        return false;
    }
    const bool written =
        std::fwrite(content.data(), 1, content.size(), file.stream()) == content.size() &&
        !std::ferror(file.stream());
    const int writeError = errno;
    if (!written) {
        file.discard();
        error = "cannot write " + quoted(path) + ": " + reason(writeError);
        return false;
    }
    if (!file.commit(why)) {
        error = "cannot write " + quoted(path) + ": " + why;
        return false;
    }
    return true;
}

void removeTemporariesNow() {
    for (auto& slot : liveTemporaries) {
        if (const char* name = slot.load()) {
            ::unlink(name);
        }
    }
}

}  // namespace boardsim
