// SPDX-License-Identifier: MIT
// The system view of the stand-in: files the kernel and the system show (device tree, sysfs,
// /proc, config.txt, /etc/group), the folders that hold them, symbolic links, and device nodes
// opened with O_PATH. A path under kSystemPaths that the view does not list does not exist here.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "door_state.h"

namespace kerneldoor::detail {

namespace {

constexpr std::string_view kChipPrefix = "/dev/gpiochip";
constexpr std::string_view kSpidev = "/dev/spidev0.0";
constexpr std::string_view kOwnStatus = "/proc/self/status";

bool isSystemPath(std::string_view path) {
    return std::any_of(std::begin(kSystemPaths), std::end(kSystemPaths),
                       [path](std::string_view prefix) {
                           return prefix.ends_with('/') ? path.starts_with(prefix) : path == prefix;
                       });
}

std::string numbers(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned value : values) {
        text += std::to_string(value) + " ";
    }
    return text;
}

// The lines of /proc/self/status a program reads to know who it is.
std::string ownStatus(const Identity& who) {
    const std::string uid = std::to_string(who.uid);
    const std::string gid = std::to_string(who.gid);
    return "Name:\tprogram\nUmask:\t0022\nState:\tR (running)\nUid:\t" + uid + "\t" + uid + "\t" +
           uid + "\t" + uid + "\nGid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid +
           "\nFDSize:\t64\nGroups:\t" + numbers(who.groups) + "\n";
}

int openPathNode(const NodeOwner& owner) {
    return openNode({.kind = NodeKind::Path, .owner = owner});
}

// O_PATH on a node: no permission is checked, as the kernel checks none for it.
int openNodePath(std::string_view path) {
    const State& s = state();
    const SystemView& system = s.layout.system;
    if (path.starts_with(kChipPrefix)) {
        const std::string_view number = path.substr(kChipPrefix.size());
        for (const ChipState& chip : s.chips) {
            if (std::to_string(chip.chip.number) == number) {
                return openPathNode(system.chipOwner);
            }
        }
        return finish(CallKind::Open, ENOENT);
    }
    if (path == kSpidev) {
        return s.layout.spidevPresent ? openPathNode(system.spidevOwner)
                                      : finish(CallKind::Open, ENOENT);
    }
    const auto node = system.nodes.find(std::string(path));
    if (node != system.nodes.end()) {
        return openPathNode(node->second);
    }
    return isSystemPath(path) ? finish(CallKind::Open, ENOENT) : kNotOurs;
}

// A folder of the view: the names found one step below it among the files it lists.
int openFolder(const std::string& path) {
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    std::vector<std::string> names;
    for (const auto& [file, text] : state().layout.system.files) {
        if (file.starts_with(prefix) && file.size() > prefix.size()) {
            const std::string name =
                file.substr(prefix.size(), file.find('/', prefix.size()) - prefix.size());
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    }
    if (names.empty()) {
        return isSystemPath(path) ? finish(CallKind::Open, ENOENT) : kNotOurs;
    }
    return openNode({.kind = NodeKind::Folder, .names = names});
}

}  // namespace

int textFile(const std::string& text) {
    const int fd = ::memfd_create("system-file", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        const int error = errno;
        __real_close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int openSystemPath(const std::string& path, int flags) {
    if ((flags & O_PATH) != 0) {
        return openNodePath(path);
    }
    if ((flags & O_DIRECTORY) != 0) {
        return openFolder(path);
    }
    const SystemView& system = state().layout.system;
    const auto node = system.nodes.find(path);
    if (node != system.nodes.end()) {
        const NodeOwner& owner = node->second;
        const Identity& who = system.identity;
        const bool member = who.gid == owner.gid || std::find(who.groups.begin(), who.groups.end(),
                                                              owner.gid) != who.groups.end();
        const unsigned shift = who.uid == owner.uid ? 6u : member ? 3u : 0u;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        const unsigned wanted = writes ? 06u : 04u;
        const bool allowed = who.uid == 0 || ((owner.mode >> shift) & wanted) == wanted;
        return allowed ? openPathNode(owner) : finish(CallKind::Open, EACCES);
    }
    const auto file = system.files.find(path);
    const bool listed = file != system.files.end() || path == kOwnStatus;
    if (!listed) {
        return isSystemPath(path) ? finish(CallKind::Open, ENOENT) : kNotOurs;
    }
    if ((flags & O_ACCMODE) != O_RDONLY) {
        return finish(CallKind::Open, EACCES);
    }
    const int fd = textFile(file != system.files.end() ? file->second : ownStatus(system.identity));
    if (fd < 0) {
        return finish(CallKind::Open, EIO);
    }
    finish(CallKind::Open, 0, static_cast<uint32_t>(fd));
    return fd;
}

int statSystemFile(const std::string& path, std::size_t& size) {
    if (!isSystemPath(path)) {
        return kNotOurs;
    }
    const SystemView& system = state().layout.system;
    const auto file = system.files.find(path);
    if (file == system.files.end()) {
        return ENOENT;
    }
    size = file->second.size();
    return 0;
}

long readSystemLink(const std::string& path, char* buffer, std::size_t size) {
    const SystemView& system = state().layout.system;
    const auto link = system.links.find(path);
    if (link == system.links.end()) {
        if (!isSystemPath(path)) {
            return kNotOurs;
        }
        // A listed file is there but is no link; anything else is not there.
        errno = system.files.contains(path) ? EINVAL : ENOENT;
        return -1;
    }
    // As readlink(2): the target cut at the buffer's size, no NUL added.
    const std::size_t length = std::min(size, link->second.size());
    std::memcpy(buffer, link->second.data(), length);
    return static_cast<long>(length);
}

}  // namespace kerneldoor::detail
