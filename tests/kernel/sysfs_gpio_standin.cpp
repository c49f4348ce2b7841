/*
 * Emulates the GPIO tree of sysfs as a FUSE filesystem, so that ordinary file calls can export
 * lines, set directions and move levels. The callbacks find their object with Self and hold mutex_
 * while they work; reads and writes resolve the path with Find and then go to Show or Store.
 * Opens, truncations, reads and writes are appended to events_ in the order they are served,
 * failed ones included, while attribute and directory queries leave no event. The test's own calls
 * take the same mutex, because requests are served on another thread.
 */
#include "sysfs_gpio_standin.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "private_mount_namespace.h"

namespace {

constexpr char kMountPoint[] = "/sys/class/gpio";

// Flags with the same value on every Linux architecture; the kernel adds others of its own
// (O_LARGEFILE) that say nothing about the caller.
constexpr int kMeaningfulFlags =
    O_ACCMODE | O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC | O_APPEND | O_NONBLOCK | O_SYNC;

// Sysfs takes a text with or without one trailing newline.
std::string WithoutNewline(std::string text) {
    // Only the last newline goes: "1\n\n" becomes "1\n", which ParseNumber then rejects.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// A decimal number as the kernel's attribute stores parse it; false when it is none.
bool ParseNumber(const std::string& text, long& number) {
    const std::string digits = WithoutNewline(text);
    const char* first = digits.data();
    const char* last = first + digits.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole text has to be used up: for "17x" the parse stops at the x, end differs from last
    // and the result is false. A value too large for long fails through error.
    return error == std::errc() && end == last && first != last;
}

// Mounts an empty tmpfs over /sys/class once per process, so that the tree can sit at its
// real path without touching the machine's sysfs.
std::string PrepareMountPoint() {
    // The static runs the lambda on the first call only. A failure is remembered as well, so later
    // calls return the same message without trying again.
    static const std::string failure = []() -> std::string {
        if (mount("standin", "/sys/class", "tmpfs", 0, "mode=0755") != 0) {
            return std::string("cannot mount a tmpfs over /sys/class: ") + std::strerror(errno);
        }
        if (mkdir(kMountPoint, 0755) != 0) {
            return std::string("cannot create /sys/class/gpio: ") + std::strerror(errno);
        }
        return "";
    }();
    return failure;
}

}  // namespace

// What a path resolves to. The line number has a meaning only for LineDir, Direction and Value;
// the other kinds leave it at -1.
struct SysfsGpioStandIn::Node {
    enum Kind { Missing, Root, Export, Unexport, LineDir, Direction, Value } kind;
    int line = -1;
};

std::string SysfsGpioStandIn::Mount() {
    // The namespace has to be entered before the tmpfs is mounted, since a mount lands in
    // whichever namespace the process is in at that moment.
    std::string failure = EnterPrivateMountNamespace();
    if (failure.empty()) {
        failure = PrepareMountPoint();
    }
    if (!failure.empty()) {
        return failure;
    }
    static const fuse_operations operations = [] {
        fuse_operations ops{};
        ops.getattr = GetAttr;
        ops.readdir = ReadDir;
        ops.open = OpenFile;
        ops.truncate = TruncateFile;
        ops.read = ReadFile;
        ops.write = WriteFile;
        return ops;
    }();
    // The operations table is shared by all instances; passing this as the context is what lets
    // the static callbacks reach the right one through Self.
    return server_.Mount(operations, this, kMountPoint);
}

// Input levels are kept apart from the exported lines, so a level can be set before the line is
// exported and outlasts an unexport.
void SysfsGpioStandIn::SetInputLevel(int line, int level) {
    std::lock_guard lock(mutex_);
    inputLevels_[line] = level;
}

// Makes later reads and writes of the path answer with this errno until 0 removes it; opening
// still succeeds. The path is relative to the mount, such as "/gpio17/value".
void SysfsGpioStandIn::FailFile(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (error == 0) {
        failingFiles_.erase(path);
    } else {
        failingFiles_[path] = error;
    }
}

bool SysfsGpioStandIn::Exported(int line) const {
    std::lock_guard lock(mutex_);
    return exported_.contains(line);
}

bool SysfsGpioStandIn::IsOutput(int line) const {
    std::lock_guard lock(mutex_);
    return exported_.contains(line) && exported_.at(line).output;
}

// Gives -1 while the line is not exported. For a line switched back to input it still gives the
// last driven level, so IsOutput has to be asked too.
int SysfsGpioStandIn::DrivenLevel(int line) const {
    std::lock_guard lock(mutex_);
    return exported_.contains(line) ? exported_.at(line).driven : -1;
}

// Returns a copy taken under the lock, which the caller can walk through while further requests
// are being recorded.
std::vector<SysfsGpioStandIn::Event> SysfsGpioStandIn::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void SysfsGpioStandIn::ClearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// Works only inside a FUSE callback, as libfuse ties the context to the request being served.
SysfsGpioStandIn& SysfsGpioStandIn::Self() {
    return *static_cast<SysfsGpioStandIn*>(fuse_get_context()->private_data);
}

// Paths: "/", "/export", "/unexport", "/gpioN", "/gpioN/direction", "/gpioN/value"; the
// line directories exist while the line is exported.
SysfsGpioStandIn::Node SysfsGpioStandIn::Find(const std::string& path) const {
    // Reads exported_ without locking, so the caller must already hold mutex_.
    if (path == "/") {
        return {Node::Root};
    }
    if (path == "/export") {
        return {Node::Export};
    }
    if (path == "/unexport") {
        return {Node::Unexport};
    }
    constexpr std::string_view prefix = "/gpio";
    if (!path.starts_with(prefix)) {
        return {Node::Missing};
    }
    const char* first = path.data() + prefix.size();
    const char* last = path.data() + path.size();
    int line = 0;
    const auto [end, error] = std::from_chars(first, last, line);
    // Leading zeros are refused: "/gpio0" passes because the parse ends one character after the 0,
    // while "/gpio017" is Missing.
    const bool canonical =
        error == std::errc() && end != first && (*first != '0' || end == first + 1);
    if (!canonical || !exported_.contains(line)) {
        return {Node::Missing};
    }
    const std::string_view file(end, static_cast<std::size_t>(last - end));
    if (file.empty()) {
        return {Node::LineDir, line};
    }
    if (file == "/direction") {
        return {Node::Direction, line};
    }
    if (file == "/value") {
        return {Node::Value, line};
    }
    return {Node::Missing};
}

int SysfsGpioStandIn::GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    const Node node = self.Find(path);
    *st = {};
    switch (node.kind) {
        case Node::Missing:
            return -ENOENT;
        case Node::Root:
        case Node::LineDir:
            st->st_mode = S_IFDIR | 0755;
            st->st_nlink = 2;
            return 0;
        case Node::Export:
        case Node::Unexport:
            st->st_mode = S_IFREG | 0200;
            break;
        case Node::Direction:
        case Node::Value:
            st->st_mode = S_IFREG | 0644;
            break;
    }
    st->st_nlink = 1;
    st->st_size = 4096;  // what sysfs reports for every attribute
    return 0;
}

int SysfsGpioStandIn::ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                              fuse_file_info*, fuse_readdir_flags) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    const Node node = self.Find(path);
    std::vector<std::string> names;
    if (node.kind == Node::Root) {
        names = {"export", "unexport"};
        for (const auto& entry : self.exported_) {
            names.push_back("gpio" + std::to_string(entry.first));
        }
    } else if (node.kind == Node::LineDir) {
        names = {"direction", "value"};
    } else {
        // An existing file is told apart from a missing path, as a real directory listing would
        // do.
        return node.kind == Node::Missing ? -ENOENT : -ENOTDIR;
    }
    // The offset 0 tells libfuse that the whole listing comes in one call, which is why the off_t
    // argument can be ignored.
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const std::string& name : names) {
        fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

int SysfsGpioStandIn::OpenFile(const char* path, fuse_file_info* fi) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    const Node node = self.Find(path);
    const int error = node.kind == Node::Missing                              ? ENOENT
                      : node.kind == Node::Root || node.kind == Node::LineDir ? EISDIR
                                                                              : 0;
    // Recorded before returning, so a refused open shows up with its errno, for example ENOENT for
    // a line not yet exported.
    self.events_.push_back({Event::Open, path, fi->flags & kMeaningfulFlags, "", 0, error});
    return -error;
}

int SysfsGpioStandIn::TruncateFile(const char* path, off_t, fuse_file_info*) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    // An attribute has no stored length to cut, so truncation succeeds, changes no line and leaves
    // only its event.
    self.events_.push_back({Event::Truncate, path, 0, "", 0, 0});
    return 0;
}

int SysfsGpioStandIn::ReadFile(const char* path, char* buffer, std::size_t size, off_t offset,
                               fuse_file_info*) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    const Node node = self.Find(path);
    int error = node.kind == Node::Missing ? ENOENT : 0;
    // A planned failure comes after the check for a missing path and before the node's own rules,
    // so it also replaces the EIO of the control files.
    if (error == 0 && self.failingFiles_.contains(path)) {
        error = self.failingFiles_.at(path);
    }
    // The control files can only be written.
    if (error == 0 && (node.kind == Node::Export || node.kind == Node::Unexport)) {
        error = EIO;
    }
    std::string answer;
    if (error == 0) {
        const std::string text = self.Show(node);
        // Clamping keeps substr from throwing when the offset is past the end. With "1\n", a read
        // at offset 0 gets both bytes and one at offset 2 gets none, which the caller sees as end
        // of file.
        const auto start = std::min(static_cast<std::size_t>(offset), text.size());
        answer = text.substr(start, size);
        std::memcpy(buffer, answer.data(), answer.size());
    }
    // The event holds both the bytes handed over and the size asked for, so a test can check
    // either.
    self.events_.push_back({Event::Read, path, 0, answer, size, error});
    return error != 0 ? -error : static_cast<int>(answer.size());
}

int SysfsGpioStandIn::WriteFile(const char* path, const char* buffer, std::size_t size, off_t,
                                fuse_file_info*) {
    SysfsGpioStandIn& self = Self();
    std::lock_guard lock(self.mutex_);
    // The buffer comes with a length and no terminator; building the text from both also keeps any
    // NUL bytes the caller sent.
    const std::string text(buffer, size);
    const Node node = self.Find(path);
    int error = node.kind == Node::Missing ? ENOENT : 0;
    if (error == 0 && self.failingFiles_.contains(path)) {
        error = self.failingFiles_.at(path);
    }
    if (error == 0) {
        error = self.Store(node, text);
    }
    self.events_.push_back({Event::Write, path, 0, text, 0, error});
    // Reporting the full size tells the caller that nothing is left over; a smaller count would
    // invite a second write with the rest.
    return error != 0 ? -error : static_cast<int>(size);
}

// What the kernel does with a text written to an attribute: 0 or the errno it answers.
int SysfsGpioStandIn::Store(const Node& node, const std::string& text) {
    long number = 0;
    switch (node.kind) {
        case Node::Export:
            // The range is checked while the number is still a long, so the casts to int below
            // cannot change it. Lines run from 0 to lineCount_ - 1.
            if (!ParseNumber(text, number) || number < 0 || number >= lineCount_) {
                return EINVAL;
            }
            if (exported_.contains(static_cast<int>(number))) {
                return EBUSY;
            }
            // Each export starts from a fresh Line, so direction and driven level do not survive
            // an unexport.
            exported_[static_cast<int>(number)] = Line{};
            return 0;
        case Node::Unexport:
            if (!ParseNumber(text, number) || !exported_.contains(static_cast<int>(number))) {
                return EINVAL;
            }
            exported_.erase(static_cast<int>(number));
            return 0;
        case Node::Direction: {
            // The lookup cannot fail here: Find returned this node only because the line is
            // exported, and the lock has been held since.
            Line& line = exported_.at(node.line);
            const std::string word = WithoutNewline(text);
            if (word == "in") {
                line.output = false;
            } else if (word == "out" || word == "low" || word == "high") {
                line.output = true;
                // "high" and "low" set direction and level in one step, while "out" keeps the
                // earlier level: after "high", "in", "out" the line drives 1 again.
                line.driven = word == "high" ? 1 : word == "low" ? 0 : line.driven;
            } else {
                return EINVAL;
            }
            return 0;
        }
        case Node::Value: {
            Line& line = exported_.at(node.line);
            // Direction is checked before the text, so even an unparsable write to an input
            // answers EPERM rather than EINVAL.
            if (!line.output) {
                return EPERM;
            }
            if (!ParseNumber(text, number)) {
                return EINVAL;
            }
            // Any number other than zero drives the line high, so "5" is stored as 1.
            line.driven = number != 0 ? 1 : 0;
            return 0;
        }
        default:
            return EIO;
    }
}

std::string SysfsGpioStandIn::Show(const Node& node) const {
    // Needs a node that belongs to an exported line, because at() throws for any other.
    const Line& line = exported_.at(node.line);
    if (node.kind == Node::Direction) {
        return line.output ? "out\n" : "in\n";
    }
    const auto input = inputLevels_.find(node.line);
    // An output reads back what it drives; an input reads the level set by the test, or 0 if none
    // was set.
    const int level = line.output ? line.driven : input != inputLevels_.end() ? input->second : 0;
    return level != 0 ? "1\n" : "0\n";
}

std::ostream& operator<<(std::ostream& out, const SysfsGpioStandIn::Event& event) {
    // Indexed by event.kind, so the order must match the enum's.
    static constexpr const char* kKinds[] = {"open", "truncate", "read", "write"};
    out << kKinds[event.kind] << ' ' << event.path;
    if (event.kind == SysfsGpioStandIn::Event::Open) {
        // Flags are printed in octal with a leading 0, so O_RDWR appears as 02. Without the switch
        // back to decimal, later numbers on the stream would be octal too.
        out << " flags 0" << std::oct << event.flags << std::dec;
    }
    if (event.kind == SysfsGpioStandIn::Event::Read) {
        out << " asked " << event.size;
    }
    // A write shows its quotes even when empty, whereas a read that returned nothing shows none.
    if (!event.bytes.empty() || event.kind == SysfsGpioStandIn::Event::Write) {
        out << " \"";
        for (const char c : event.bytes) {
            if (c == '\n') {
                out << "\\n";
            } else if (c == '\0') {
                out << "\\0";
            } else {
                out << c;
            }
        }
        out << '"';
    }
    if (event.error != 0) {
        out << " -> " << std::strerror(event.error);
    }
    return out;
}
