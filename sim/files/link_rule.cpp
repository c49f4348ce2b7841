// SPDX-License-Identifier: MIT
#include "link_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "quoted.h"

namespace boardsim {

namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// The names of path in reverse order, so that the next one is at the back.
void pushNames(const std::string& path, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            names.push_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

bool protectedBy(const struct stat& folder, const struct stat& link) {
    const bool sharedFolder = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return sharedFolder && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

}  // namespace

bool linksMayBeFollowed(const std::string& path, std::string& why) {
    std::vector<std::string> pending;
    pushNames(path, pending);
    // The folder reached so far, spelt without links, so that ".." is taken as the kernel takes it.
    std::string folder = path.starts_with('/') ? "/" : ".";
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") {
            continue;
        }
        const std::string next = folder + (folder.ends_with('/') ? "" : "/") + name;
        if (name == "..") {
            folder = next;
            continue;
        }
        struct stat found {};
        if (::lstat(next.c_str(), &found) != 0) {
            return true;  // nothing there yet, or nothing to see: opening it will tell
        }
        if (!S_ISLNK(found.st_mode)) {
            folder = next;
            continue;
        }
        struct stat holder {};
        if (::stat(folder.c_str(), &holder) == 0 && protectedBy(holder, found)) {
            why = quoted(next) +
                  " is a link in a sticky world-writable folder that neither the runner nor the "
                  "folder's owner owns";
            return false;
        }
        if (++links > kMaxLinks) {
            why = std::strerror(ELOOP);
            return false;
        }
        // The size a link reports is not its length for the kernel's own (/proc/self/fd/1).
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            return true;  // gone or changed under us: opening it will tell
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.starts_with('/')) {
            // Not = "/": g++ 12 warns falsely of overlapping copies there at -O2 with fortify.
            folder.assign(1, '/');
        }
        pushNames(target, pending);
    }
    return true;
}

}  // namespace boardsim
