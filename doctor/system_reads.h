// SPDX-License-Identifier: MIT
// What the checks read of the system: small text files (the device tree, sysfs, /proc,
// config.txt, /etc/group), symbolic links, and device nodes' owners, through the ordinary calls
// (open, read, readlink, fstat) and fixed buffers.
#pragma once

#include <cstddef>
#include <string_view>

namespace doctor {

// A file's text, cut at the buffer's size. Empty with ok false when it cannot be read (error
// holds errno).
struct TextFile {
    static constexpr std::size_t kCapacity = 16384;
    char bytes[kCapacity];
    std::size_t length = 0;
    bool ok = false;
    int error = 0;
    std::string_view text() const { return {bytes, length}; }
};
void readText(const char* path, TextFile& file);

// The last part of a symbolic link's target (e.g. "spidev" of ../../bus/spi/drivers/spidev);
// empty when the path is no link or is missing.
struct LinkName {
    char bytes[256];
    std::size_t length = 0;
    std::string_view name() const { return {bytes, length}; }
};
void readLinkName(const char* path, LinkName& link);

// A node's owner, group and permission bits; exists false when it is not there.
struct NodeStatus {
    bool exists = false;
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned mode = 0;
};
NodeStatus nodeStatus(const char* path);

// Who this process is: effective user and group, and its supplementary groups.
struct Identity {
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned groups[64] = {};
    std::size_t groupCount = 0;
    bool known = false;
    bool inGroup(unsigned group) const;
};
void readIdentity(Identity& who);

// A group's name from /etc/group into name (its number when it has none there).
void groupName(unsigned gid, char (&name)[64]);
// Whether /etc/group lists the user (by the name /etc/passwd gives uid) as a member of gid: then
// the user was added to it, and a session that lacks it began before.
bool listedInGroup(unsigned uid, unsigned gid);

// The major and minor number of a kernel release such as "6.6.51+rpt-rpi-v8"; false when it
// does not start with them.
bool kernelVersion(std::string_view release, unsigned& major, unsigned& minor);

}  // namespace doctor
