// SPDX-License-Identifier: MIT
// The interposed system calls: the stand-in's paths and descriptors are served here, everything
// else goes to the real call. The executable is linked with --wrap for each of them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "door_state.h"
#include "machine_link.h"

// With a 64-bit time_t on a 32-bit system the C library gives ioctl and clock_nanosleep other
// names (__ioctl_time64, ...), which the --wrap list does not name.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
#error "the kernel door interposes the 32-bit time names only"
#endif

extern "C" {
// Under --wrap the linker sends references to open64 to __wrap_open64 and resolves __real_open64
// to the original. The 64-bit variants are symbols of their own, so each needs its own pair.
int __real_open64(const char* path, int flags, ...);
int __real_fstat(int fd, struct stat* status);
int __real_fstat64(int fd, struct stat64* status);
int __real_stat(const char* path, struct stat* status);
int __real_stat64(const char* path, struct stat64* status);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
int __real_ioctl(int fd, unsigned long request, ...);
ssize_t __real_getdents64(int fd, void* buffer, size_t length);
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* left);
int __real_clock_gettime(clockid_t clock, timespec* now);
ssize_t __real_read(int fd, void* buffer, size_t length);
ssize_t __real_write(int fd, const void* buffer, size_t length);
int __real_poll(pollfd* fds, nfds_t count, int timeout);
}

namespace kerneldoor::detail {

namespace {

// What follows the prefix is compared with the chip numbers as text: "/dev/gpiochip4" leaves "4".
constexpr std::string_view kChipPrefix = "/dev/gpiochip";
constexpr std::string_view kSpidev = "/dev/spidev0.0";
constexpr std::string_view kBufferSize = "/sys/module/spidev/parameters/bufsiz";

// The parameter's text, as sysfs gives it.
int openBufferSize() {
    // An unset value means the parameter file does not exist; SPI messages are then measured
    // against 4096.
    const std::optional<unsigned> bufsiz = state().layout.bufsiz;
    if (!bufsiz) {
        return finish(CallKind::Open, ENOENT);
    }
    // Each open gets a fresh memory file that textFile does not enter in the node table, so the
    // program reads and closes it through the real calls. A value of 4096 reads as "4096" and a
    // newline.
    const int fd = textFile(std::to_string(*bufsiz) + "\n");
    if (fd < 0) {
        return finish(CallKind::Open, EIO);
    }
    finish(CallKind::Open, 0, static_cast<uint32_t>(fd));
    return fd;
}

// Numbers are compared as decimal text, so "04" or an empty number matches no chip and ends in
// ENOENT.
int openChip(std::string_view number) {
    State& s = state();
    for (std::size_t i = 0; i < s.chips.size(); ++i) {
        if (std::to_string(s.chips[i].chip.number) != number) {
            continue;
        }
        // Permission is settled before the run starts, so a denied open leaves the machine
        // untouched.
        if (s.layout.chipsDenied || machine::startFaults().withoutGroups) {
            return finish(CallKind::Open, EACCES);
        }
        // A start that is to fail leaves the run unstarted, as the bcm2835 door's does.
        if (!machine::startFaults().failedStart && !machine::startRun()) {
            return finish(CallKind::Open, EIO);
        }
        // The node keeps the position in s.chips, which need not equal the number in the path.
        return openNode({NodeKind::Chip, i});
    }
    return finish(CallKind::Open, ENOENT);
}

int openSpidev() {
    State& s = state();
    if (!s.layout.spidevPresent) {
        return finish(CallKind::Open, ENOENT);
    }
    if (s.layout.spidevDenied || machine::startFaults().withoutGroups) {
        return finish(CallKind::Open, EACCES);
    }
    // The controller is set up once, however often the node is opened again. closeNode reads the
    // same flag to decide whether a last close ends the run.
    if (!s.spiStarted) {
        machine::startSpi();
        s.spiStarted = true;
    }
    return openNode({NodeKind::Spidev});
}

// Gives a descriptor or a failure for paths served here, and kNotOurs, by way of openSystemPath,
// for those the real open must handle. O_PATH has to be tested first: such an open only names a
// node, and further down it would start the run or SPI0.
int openPath(const char* path, int flags) {
    const std::string_view name = path;
    if ((flags & O_PATH) != 0) {
        return openSystemPath(path, flags);
    }
    if (name == "/dev" && (flags & O_DIRECTORY) != 0) {
        return openNode({NodeKind::Devices});
    }
    if (name.starts_with(kChipPrefix)) {
        return openChip(name.substr(kChipPrefix.size()));
    }
    if (name == kSpidev) {
        return openSpidev();
    }
    if (name == "/dev/uinput") {
        return openUinput();
    }
    if (name == kBufferSize) {
        return openBufferSize();
    }
    return openSystemPath(path, flags);
}

// Entries of /dev: the chips and the spidev node, as the kernel's devtmpfs lists them.
ssize_t listDevices(Node& node, void* buffer, size_t length) {
    // The first successful call hands over the whole listing, so the next one returns 0, which
    // tells the reader that the directory has ended.
    if (node.listed) {
        finish(CallKind::ListDevices, 0, 0);
        return 0;
    }
    // A copy, so that the names added for /dev do not pile up in the node. A folder node brings
    // its names from openFolder and gets none added.
    std::vector<std::string> names = node.names;
    if (node.kind == NodeKind::Devices) {
        for (const ChipState& chip : state().chips) {
            names.push_back("gpiochip" + std::to_string(chip.chip.number));
        }
        names.push_back("null");
        if (state().layout.spidevPresent) {
            names.push_back("spidev0.0");
        }
    }
    auto* bytes = static_cast<char*>(buffer);
    size_t used = 0;
    for (const std::string& name : names) {
        // The header up to d_name, the name and its NUL, rounded up to 8 bytes so that the next
        // record is aligned. With d_name at offset 19, "gpiochip0" needs 19 + 9 + 1 = 29 and takes
        // 32.
        const size_t record = (offsetof(dirent64, d_name) + name.size() + 1 + 7) & ~size_t{7};
        // The listing is not split over several calls. On this failure listed stays false, so a
        // retry with a larger buffer starts from the first name.
        if (used + record > length) {
            return finish(CallKind::ListDevices, EINVAL);  // the caller's buffer is too small
        }
        dirent64 entry{};
        // Counting from 1 keeps the inode number from being zero, which some readers take for a
        // deleted entry.
        entry.d_ino = used + 1;
        entry.d_off = static_cast<off64_t>(used + record);
        entry.d_reclen = static_cast<unsigned short>(record);
        entry.d_type = node.kind == NodeKind::Devices ? DT_CHR : DT_UNKNOWN;
        // Clearing the whole record keeps old bytes of the caller's buffer out of the padding
        // behind the name. The name is then written straight into the buffer, not through entry.
        std::memset(bytes + used, 0, record);
        std::memcpy(bytes + used, &entry, offsetof(dirent64, d_name));
        std::memcpy(bytes + used + offsetof(dirent64, d_name), name.c_str(), name.size() + 1);
        used += record;
    }
    node.listed = true;
    finish(CallKind::ListDevices, 0, static_cast<uint32_t>(names.size()));
    return static_cast<ssize_t>(used);
}

// The mode argument is there only when a file may be created.
int openOrForward(int (*real)(const char*, int, ...), const char* path, int flags, va_list args) {
    const int fd = openPath(path, flags);
    // A refused open is an answer of the door as well; only kNotOurs may lead to the real call.
    if (fd != kNotOurs) {
        return fd;
    }
    // O_TMPFILE contains the O_DIRECTORY bit, so all its bits must match. A plain bit test would
    // take a directory open for a creating one and read a mode the caller never passed.
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? real(path, flags, va_arg(args, mode_t)) : real(path, flags);
}

int ioctlOn(int fd, unsigned long request, void* argument) {
    const auto found = state().nodes.find(fd);
    if (found == state().nodes.end()) {
        return kNotOurs;
    }
    Node& node = found->second;
    switch (node.kind) {
        case NodeKind::Chip:
            return chipIoctl(node, request, argument);
        case NodeKind::LineRequest:
            return lineRequestIoctl(node, request, argument);
        case NodeKind::Spidev:
            return spidevIoctl(request, argument);
        case NodeKind::Uinput:
            return uinputIoctl(request, argument);
        // These kinds take no requests at all. With no default label, the compiler can warn when a
        // new kind is not handled here.
        case NodeKind::Devices:
        case NodeKind::Path:
        case NodeKind::Folder:
            return finish(CallKind::ChipInfo, ENOTTY);
    }
    return finish(CallKind::ChipInfo, ENOTTY);
}

int closeNode(int fd) {
    State& s = state();
    const auto found = s.nodes.find(fd);
    if (found == s.nodes.end()) {
        return kNotOurs;
    }
    // Lines are released while the node is still in the table, since its offsets are needed for
    // both the release and the log line.
    if (found->second.kind == NodeKind::LineRequest) {
        releaseLines(fd, found->second);
        logLine("release " + std::to_string(found->second.offsets.size()));
    } else if (found->second.kind == NodeKind::Uinput) {
        closeUinput();
    }
    // The entry goes before the descriptor is closed, so a number the kernel hands out again
    // cannot find the old node. From here on found is invalid.
    s.nodes.erase(found);
    __real_close(fd);
    finish(CallKind::Close, 0, static_cast<uint32_t>(fd));
    // Looked up after the erase, so the node being closed does not count. Listings, folders and
    // O_PATH nodes do not keep the run alive.
    const bool boardNodesOpen = std::any_of(s.nodes.begin(), s.nodes.end(), [](const auto& entry) {
        const NodeKind kind = entry.second.kind;
        return kind != NodeKind::Devices && kind != NodeKind::Path && kind != NodeKind::Folder;
    });
    // Until spidev has been opened, closing the last node does not end the run: a program may open
    // a chip, look at it, close it and open it again.
    if (s.spiStarted && !boardNodesOpen) {
        machine::endRun();
    }
    return 0;
}

// A node of the stand-in shows its owner and mode; a text file is a real memory file.
template <typename Status>
int statOf(int fd, Status* status, int (*real)(int, Status*)) {
    const auto found = state().nodes.find(fd);
    if (found == state().nodes.end()) {
        return real(fd, status);
    }
    const Node& node = found->second;
    // Nodes opened with an owner carry it themselves; chips, line requests and spidev take theirs
    // from the layout, replaced below.
    NodeOwner owner = node.owner;
    if (node.kind == NodeKind::Chip || node.kind == NodeKind::LineRequest) {
        owner = state().layout.system.chipOwner;
    } else if (node.kind == NodeKind::Spidev) {
        owner = state().layout.system.spidevOwner;
    }
    *status = {};
    status->st_mode = S_IFCHR | owner.mode;
    status->st_uid = owner.uid;
    status->st_gid = owner.gid;
    status->st_nlink = 1;
    return 0;
}

// stat of a path: the system view's files as regular files, its other paths absent.
template <typename Status>
int statOfPath(const char* path, Status* status, int (*real)(const char*, Status*)) {
    std::size_t size = 0;
    // The result is kNotOurs, 0 with the size filled in, or an error number. statSystemFile does
    // not set errno, so that happens here.
    const int result = statSystemFile(path, size);
    if (result == kNotOurs) {
        return real(path, status);
    }
    if (result != 0) {
        errno = result;
        return -1;
    }
    *status = {};
    // Read-only for everyone; the user and group stay 0 from the clearing above, which is root.
    status->st_mode = S_IFREG | 0444;
    status->st_size = static_cast<off_t>(size);
    status->st_nlink = 1;
    return 0;
}

}  // namespace

}  // namespace kerneldoor::detail

using namespace kerneldoor::detail;

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    // The arguments go on as a va_list because only openOrForward knows whether a mode is to be
    // read from them.
    const int fd = openOrForward(__real_open, path, flags, args);
    va_end(args);
    return fd;
}

int __wrap_open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openOrForward(__real_open64, path, flags, args);
    va_end(args);
    return fd;
}

int __wrap_close(int fd) {
    const int result = closeNode(fd);
    return result != kNotOurs ? result : __real_close(fd);
}

int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // Taken as a pointer before the descriptor is looked up, and passed on unchanged if the real
    // ioctl gets the call.
    void* argument = va_arg(args, void*);
    va_end(args);
    const int result = ioctlOn(fd, request, argument);
    return result != kNotOurs ? result : __real_ioctl(fd, request, argument);
}

ssize_t __wrap_getdents64(int fd, void* buffer, size_t length) {
    const auto found = state().nodes.find(fd);
    if (found == state().nodes.end() ||
        (found->second.kind != NodeKind::Devices && found->second.kind != NodeKind::Folder)) {
        return __real_getdents64(fd, buffer, length);
    }
    return listDevices(found->second, buffer, length);
}

int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
    // The set is not divided here: either pollLines answers for all of it or the real poll gets
    // all of it.
    const int result = pollLines(fds, count, timeout);
    return result != kNotOurs ? result : __real_poll(fds, count, timeout);
}

ssize_t __wrap_read(int fd, void* buffer, size_t length) {
    const auto found = state().nodes.find(fd);
    if (found == state().nodes.end() || found->second.kind != NodeKind::LineRequest) {
        return __real_read(fd, buffer, length);
    }
    return readEvents(found->second, fd, buffer, length);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t length) {
    const auto found = state().nodes.find(fd);
    // Only uinput nodes take writes here. writeUinput is not told the descriptor, so it cannot
    // tell two open uinput nodes apart.
    if (found == state().nodes.end() || found->second.kind != NodeKind::Uinput) {
        return __real_write(fd, buffer, length);
    }
    return writeUinput(buffer, length);
}

// The monotonic clock is the machine's: the kernel's event timestamps are taken on it.
int __wrap_clock_gettime(clockid_t clock, timespec* now) {
    if (clock != CLOCK_MONOTONIC) {
        return __real_clock_gettime(clock, now);
    }
    const uint64_t ns = kerneldoor::machine::nowNs();
    // 2'500'000'000 ns become 2 s and 500'000'000 ns, which keeps tv_nsec below one second.
    now->tv_sec = static_cast<time_t>(ns / 1'000'000'000u);
    now->tv_nsec = static_cast<long>(ns % 1'000'000'000u);
    return 0;
}

int __wrap_fstat(int fd, struct stat* status) {
    return statOf(fd, status, __real_fstat);
}

int __wrap_fstat64(int fd, struct stat64* status) {
    return statOf(fd, status, __real_fstat64);
}

int __wrap_stat(const char* path, struct stat* status) {
    return statOfPath(path, status, __real_stat);
}

int __wrap_stat64(const char* path, struct stat64* status) {
    return statOfPath(path, status, __real_stat64);
}

ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
    const long length = readSystemLink(path, buffer, size);
    // A failed lookup gives -1 with errno set and must reach the caller, so kNotOurs has to differ
    // from -1 and from any length.
    return length != kNotOurs ? length : __real_readlink(path, buffer, size);
}

// A relative sleep passes in the machine's time; an absolute one is the caller's own.
int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* left) {
    if ((flags & TIMER_ABSTIME) != 0) {
        return __real_clock_nanosleep(clock, flags, request, left);
    }
    if (request->tv_sec < 0 || request->tv_nsec < 0 || request->tv_nsec >= 1'000'000'000) {
        return EINVAL;  // the error itself, as clock_nanosleep gives it
    }
    // Recorded as asked, to the nanosecond; the whole milliseconds are the program's pause, the
    // rest passes as a wait.
    const auto ms = static_cast<uint32_t>(request->tv_sec * 1000 + request->tv_nsec / 1'000'000);
    // For 1 s and 2'500'300 ns, ms is 1000 + 2 = 1002 and rest is 500'300.
    const auto rest = static_cast<uint32_t>(request->tv_nsec % 1'000'000);
    // Recorded before time moves, so the sleep stands ahead of whatever is recorded while it
    // passes.
    finish(kerneldoor::CallKind::Sleep, 0, ms, rest);
    kerneldoor::machine::sleepMs(ms);
    if (rest != 0) {
        kerneldoor::machine::waitNs(rest);
    }
    // The sleep is not cut short here, so left is not written.
    return 0;
}

}  // extern "C"
