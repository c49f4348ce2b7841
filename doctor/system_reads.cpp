// SPDX-License-Identifier: MIT
#include "system_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace doctor {

namespace {

// One line of text at a time, without copying.
class Lines {
  public:
    // Lines are views into the caller's buffer, so they hold only until that buffer is read into
    // again.
    explicit Lines(std::string_view text) : rest_(text) {}
    bool next(std::string_view& line) {
        if (rest_.empty()) {
            return false;
        }
        // A newline at the very end yields no extra empty line: "a\nb\n" gives "a" and "b". Blank
        // lines in between do come out, as empty views.
        const std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
        return true;
    }

  private:
    std::string_view rest_;
};

// The next whitespace-separated number of text, moving past it.
bool nextNumber(std::string_view& text, unsigned& value) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(start);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Field index of a colon-separated line ("gpio:x:997:pi").
std::string_view field(std::string_view line, int index) {
    for (int i = 0; i < index; ++i) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return {};
        }
        line.remove_prefix(colon + 1);
    }
    return line.substr(0, line.find(':'));
}

// A whole field as a number.
bool parseNumber(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Shared by readIdentity, groupName and listedInGroup. Each call overwrites it, so no view into it
// may be kept across another of these calls, and they must not run at the same time.
TextFile scratch;

}  // namespace

// On failure length stays 0, ok false and error is set. A file longer than the buffer is cut and
// still counts as ok, and no NUL is added, so readers must go by length.
void readText(const char* path, TextFile& file) {
    file.length = 0;
    file.ok = false;
    file.error = 0;
    // Never waits on a FIFO or a terminal put where a file is expected: only a regular file is
    // read (sysfs and /proc show theirs as regular files).
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.error = errno;
        return;
    }
    struct stat status {};
    const bool statusRead = ::fstat(fd, &status) == 0;
    if (!statusRead || !S_ISREG(status.st_mode)) {
        // EINVAL stands for "not a regular file", where no call failed and errno says nothing. The
        // error is stored before close, which may change errno.
        file.error = statusRead ? EINVAL : errno;
        ::close(fd);
        return;
    }
    // A read may return less than asked for, so it goes on until end of file (0) or a full buffer.
    while (file.length < TextFile::kCapacity) {
        const ssize_t got = ::read(fd, file.bytes + file.length, TextFile::kCapacity - file.length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.error = errno;
            ::close(fd);
            // Text read before the error is thrown away, so half a file is not taken for a whole
            // one.
            file.length = 0;
            return;
        }
        if (got == 0) {
            break;
        }
        file.length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    file.ok = true;
}

void readLinkName(const char* path, LinkName& link) {
    char target[sizeof link.bytes];
    const ssize_t got = ::readlink(path, target, sizeof target);
    link.length = 0;
    // readlink neither adds a NUL nor reports a cut: a result that fills all 256 bytes may be
    // incomplete and is treated as no name.
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof target) {
        return;
    }
    const std::string_view whole(target, static_cast<std::size_t>(got));
    const std::size_t slash = whole.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    link.length = last.copy(link.bytes, sizeof link.bytes);
}

NodeStatus nodeStatus(const char* path) {
    NodeStatus status;
    // O_PATH refers to the node without opening the device, so it needs no read or write
    // permission on it and does not touch the driver.
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return status;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        // The mask drops the file type and keeps the permission bits: 020660 of a character device
        // becomes 0660.
        status = {true, info.st_uid, info.st_gid, info.st_mode & 07777u};
    }
    ::close(fd);
    return status;
}

bool Identity::inGroup(unsigned group) const {
    // The effective group is compared separately, since the supplementary list need not contain
    // it.
    return group == gid || std::find(groups, groups + groupCount, group) != groups + groupCount;
}

void readIdentity(Identity& who) {
    who = {};
    readText("/proc/self/status", scratch);
    Lines lines(scratch.text());
    std::string_view line;
    bool uidFound = false;
    bool gidFound = false;
    while (lines.next(line)) {
        unsigned real = 0;
        if (line.starts_with("Uid:")) {
            // The line holds the real, effective, saved and filesystem ids in that order; the
            // first number is read only to get past it.
            line.remove_prefix(4);
            uidFound = nextNumber(line, real) && nextNumber(line, who.uid);
        } else if (line.starts_with("Gid:")) {
            line.remove_prefix(4);
            gidFound = nextNumber(line, real) && nextNumber(line, who.gid);
        } else if (line.starts_with("Groups:")) {
            line.remove_prefix(7);
            unsigned group = 0;
            // The count is tested before a number is read, so groups beyond the 64th are left out
            // and the array is not overrun.
            while (who.groupCount < std::size(who.groups) && nextNumber(line, group)) {
                who.groups[who.groupCount++] = group;
            }
        }
    }
    // The Groups line is not required; without both effective ids the zeros in who would look like
    // root's, so callers need this flag.
    who.known = uidFound && gidFound;
}

void groupName(unsigned gid, char (&name)[64]) {
    readText("/etc/group", scratch);
    Lines lines(scratch.text());
    std::string_view line;
    while (lines.next(line)) {
        unsigned number = 0;
        // The first line with this number wins; lines whose third field is no number are passed
        // over.
        if (parseNumber(field(line, 2), number) && number == gid) {
            const std::string_view found = field(line, 0).substr(0, sizeof name - 1);
            // Names are cut to 63 characters; copy returns how many it wrote, which is where the
            // NUL belongs.
            name[found.copy(name, sizeof name - 1)] = '\0';
            return;
        }
    }
    // Also reached when /etc/group cannot be read, as its text is then empty.
    std::snprintf(name, sizeof name, "%u", gid);
}

bool listedInGroup(unsigned uid, unsigned gid) {
    // Has its own buffer because user stays a view into it while scratch is filled with
    // /etc/group; sharing one would change the name under the search. It is static, so its 16 KiB
    // stay off the stack.
    static TextFile users;
    readText("/etc/passwd", users);
    Lines lines(users.text());
    std::string_view line;
    std::string_view user;
    while (user.empty() && lines.next(line)) {
        unsigned number = 0;
        if (parseNumber(field(line, 2), number) && number == uid) {
            user = field(line, 0);
        }
    }
    if (user.empty()) {
        return false;
    }
    readText("/etc/group", scratch);
    Lines groups(scratch.text());
    while (groups.next(line)) {
        unsigned number = 0;
        // Goes on after a line that does not match, and also after a matching one without the
        // user, so a gid on several lines is searched in each.
        if (!parseNumber(field(line, 2), number) || number != gid) {
            continue;
        }
        std::string_view members = field(line, 3);
        while (!members.empty()) {
            const std::size_t comma = members.find(',');
            // Whole names are compared: "pi" is not found in "pip,alex". A user's primary group
            // counts only if its line lists the name too.
            if (members.substr(0, comma) == user) {
                return true;
            }
            members =
                comma == std::string_view::npos ? std::string_view{} : members.substr(comma + 1);
        }
    }
    return false;
}

bool kernelVersion(std::string_view release, unsigned& major, unsigned& minor) {
    const char* end = release.data() + release.size();
    const auto first = std::from_chars(release.data(), end, major);
    // The end is tested before the character is looked at, so a bare "6" is refused without
    // reading past the view. For "6.6.51+rpt-rpi-v8" both numbers are 6, and what follows the
    // second is ignored.
    if (first.ec != std::errc{} || first.ptr == end || *first.ptr != '.') {
        return false;
    }
    return std::from_chars(first.ptr + 1, end, minor).ec == std::errc{};
}

}  // namespace doctor
