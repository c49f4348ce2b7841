// SPDX-License-Identifier: MIT
#include "sysfs_gpio_standin.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

#include "private_mount_namespace.h"

namespace {

// Plays the GPIO tree of sysfs from a forked FUSE server mounted at its real path. Writing a
// number to export makes a line's directory appear, and its direction and value files then read
// and change that line's entry in a State shared with the test. Callbacks that depend on the path
// resolve it with Find, and WriteFile hands the text to Store, which acts as the kernel would.
// Opens, truncations, reads and writes go to an event log, failed ones included. Test and server
// both hold the state's mutex while they use it.
constexpr char kMountPoint[] = "/sys/class/gpio";

// Sysfs takes a text with or without one trailing newline.
std::string_view WithoutNewline(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return text;
}

// A decimal number as the kernel's attribute stores parse it; false when it is none.
bool ParseNumber(std::string_view text, long& number) {
    const std::string_view digits = WithoutNewline(text);
    const char* first = digits.data();
    const char* last = first + digits.size();
    // from_chars takes no plus sign, so it is skipped by hand. "+7\n" gives 7; "7x" and "7\n\n"
    // leave characters over and an empty text has no digits, so these are refused, as is a number
    // too large for long.
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last && first != last;
}

// Mounts an empty tmpfs over /sys/class once per process, so that the tree can sit at its
// real path without touching the machine's sysfs.
std::string PrepareMountPoint() {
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

struct SysfsGpioStandIn::State {
    struct Line {
        bool exported;
        bool output;
        int driven;
        int input;

        // What an attribute reads: the direction or the level.
        std::string Show(bool direction) const {
            if (direction) {
                return output ? "out\n" : "in\n";
            }
            // An output reads back the level it drives and an input the level the test set; any
            // nonzero level shows as 1.
            return (output ? driven : input) != 0 ? "1\n" : "0\n";
        }
    };
    struct FailingFile {
        SharedBytes<64> path;
        int error;
    };
    struct Record {
        Event::Kind kind;
        SharedBytes<64> path;
        int flags;
        SharedBytes<64> bytes;
        std::size_t size;
        int error;
    };

    SharedMutex mutex;
    int lineCount = 0;
    Line lines[kMaxLines] = {};
    FailingFile failing[16] = {};
    Record events[512] = {};
    std::size_t eventCount = 0;

    void Log(Event::Kind kind, std::string_view path, int flags, std::string_view bytes,
             std::size_t size, int error) {
        // The last of the 512 slots is kept for the Lost marker. The first 511 events are stored
        // as they are; the 512th and later ones all land in slot 511 with kind Lost, and the count
        // stays at 512. A test can thus tell a full log from a complete one.
        Record& record = events[std::min(eventCount, std::size(events) - 1)];
        record = {
            eventCount < std::size(events) - 1 ? kind : Event::Lost, {}, flags, {}, size, error};
        record.path.Assign(path);
        record.bytes.Assign(bytes);
        eventCount = std::min(eventCount + 1, std::size(events));
    }

    int FailureOf(std::string_view path) const {
        for (const FailingFile& file : failing) {
            if (file.error != 0 && file.path.Text() == path) {
                return file.error;
            }
        }
        return 0;
    }

    // A line's state, or none for a line that does not exist or is not exported.
    Line* Exported(long line) {
        // The range check comes first because it guards the array index; it also turns the -1 of a
        // Node without a line into null. The pointer leads into shared memory, so use it only
        // while holding the mutex.
        return line >= 0 && line < lineCount && lines[line].exported ? &lines[line] : nullptr;
    }
};

struct SysfsGpioStandIn::Node {
    enum Kind { Missing, Root, Export, Unexport, LineDir, Direction, Value } kind;
    int line = -1;
};

SysfsGpioStandIn::SysfsGpioStandIn(int lineCount) {
    // Keeps lineCount within the lines array, which the loops and range checks up to lineCount
    // rely on.
    state_->lineCount = std::clamp(lineCount, 0, kMaxLines);
}

SysfsGpioStandIn::~SysfsGpioStandIn() {
    server_.Stop();
}

std::string SysfsGpioStandIn::Mount() {
    // The namespace comes first: a tmpfs mounted before it would cover /sys/class outside the
    // private namespace too.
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
    return server_.Start(operations, this, kMountPoint);
}

void SysfsGpioStandIn::SetInputLevel(int line, int level) {
    std::lock_guard lock(state_->mutex);
    if (line >= 0 && line < kMaxLines) {
        // Works for lines that are not exported as well, and exporting keeps the level, so a test
        // can set it beforehand.
        state_->lines[line].input = level;
    }
}

void SysfsGpioStandIn::FailFile(const std::string& path, int error) {
    std::lock_guard lock(state_->mutex);
    for (State::FailingFile& file : state_->failing) {
        if (file.path.Text() == path || (error != 0 && file.error == 0)) {
            file.path.Assign(path);
            file.error = error;
            return;
        }
    }
}

bool SysfsGpioStandIn::Exported(int line) const {
    std::lock_guard lock(state_->mutex);
    return state_->Exported(line) != nullptr;
}

bool SysfsGpioStandIn::IsOutput(int line) const {
    std::lock_guard lock(state_->mutex);
    const State::Line* state = state_->Exported(line);
    return state != nullptr && state->output;
}

int SysfsGpioStandIn::DrivenLevel(int line) const {
    std::lock_guard lock(state_->mutex);
    const State::Line* state = state_->Exported(line);
    // For an exported input this is the level kept from when it last drove, 0 after a fresh
    // export; -1 means not exported.
    return state != nullptr ? state->driven : -1;
}

std::vector<SysfsGpioStandIn::Event> SysfsGpioStandIn::Events() const {
    std::lock_guard lock(state_->mutex);
    std::vector<Event> events;
    for (std::size_t i = 0; i < state_->eventCount; ++i) {
        const State::Record& record = state_->events[i];
        events.push_back({record.kind, record.path.Text(), record.flags, record.bytes.Text(),
                          record.size, record.error});
    }
    return events;
}

void SysfsGpioStandIn::ClearEvents() {
    std::lock_guard lock(state_->mutex);
    state_->eventCount = 0;
}

SysfsGpioStandIn::State& SysfsGpioStandIn::Shared() {
    return *static_cast<SysfsGpioStandIn*>(fuse_get_context()->private_data)->state_;
}

// Paths: "/", "/export", "/unexport", "/gpioN", "/gpioN/direction", "/gpioN/value"; a line's
// directory exists while the line is exported.
SysfsGpioStandIn::Node SysfsGpioStandIn::Find(State& state, std::string_view path) {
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
    // A number has one spelling: "/gpio0" and "/gpio17" pass, "/gpio07" does not, and "/gpiochip0"
    // has no digits after the prefix.
    const bool canonical =
        error == std::errc() && end != first && (*first != '0' || end == first + 1);
    if (!canonical || state.Exported(line) == nullptr) {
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
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const Node node = Find(state, path);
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
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const Node node = Find(state, path);
    std::vector<std::string> names;
    if (node.kind == Node::Root) {
        names = {"export", "unexport"};
        for (int line = 0; line < state.lineCount; ++line) {
            if (state.lines[line].exported) {
                names.push_back("gpio" + std::to_string(line));
            }
        }
    } else if (node.kind == Node::LineDir) {
        names = {"direction", "value"};
    } else {
        return node.kind == Node::Missing ? -ENOENT : -ENOTDIR;
    }
    // Offset 0 tells libfuse that the whole listing comes in one pass, which is why the incoming
    // offset can be ignored.
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const std::string& name : names) {
        fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

int SysfsGpioStandIn::OpenFile(const char* path, fuse_file_info* fi) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const Node node = Find(state, path);
    // Failures set with FailFile are not consulted here; they show up on reading or writing, after
    // the open has succeeded.
    const int error = node.kind == Node::Missing                              ? ENOENT
                      : node.kind == Node::Root || node.kind == Node::LineDir ? EISDIR
                                                                              : 0;
    state.Log(Event::Open, path, fi->flags & kMeaningfulOpenFlags, "", 0, error);
    return -error;
}

int SysfsGpioStandIn::TruncateFile(const char* path, off_t, fuse_file_info*) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    // Only logged: an attribute's text is made anew for each read, so there is nothing to shorten.
    state.Log(Event::Truncate, path, 0, "", 0, 0);
    return 0;
}

int SysfsGpioStandIn::ReadFile(const char* path, char* buffer, std::size_t size, off_t offset,
                               fuse_file_info*) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const Node node = Find(state, path);
    // A missing file reports ENOENT even when the test has set another errno for its path.
    int error = node.kind == Node::Missing ? ENOENT : state.FailureOf(path);
    // The control files can only be written.
    if (error == 0 && (node.kind == Node::Export || node.kind == Node::Unexport)) {
        error = EIO;
    }
    std::string answer;
    if (error == 0) {
        // Exported() cannot be null for a direction or value file: Find returned that node for an
        // exported line, and the mutex has been held since.
        const std::string text = state.Exported(node.line)->Show(node.kind == Node::Direction);
        // The offset is clamped because substr throws beyond the end. For "out\n", offset 0 gives
        // all four bytes and offset 4 or more gives none, which the reader sees as end of file.
        // The length limit keeps the copy within the buffer.
        answer = text.substr(std::min(static_cast<std::size_t>(offset), text.size()), size);
        std::memcpy(buffer, answer.data(), answer.size());
    }
    state.Log(Event::Read, path, 0, answer, size, error);
    return error != 0 ? -error : static_cast<int>(answer.size());
}

// What the kernel does with a text written to an attribute: 0 or the errno it answers.
int SysfsGpioStandIn::Store(State& state, const Node& node, std::string_view text) {
    long number = 0;
    switch (node.kind) {
        case Node::Export: {
            if (!ParseNumber(text, number) || number < 0 || number >= state.lineCount) {
                return EINVAL;
            }
            auto& line = state.lines[number];
            if (line.exported) {
                return EBUSY;
            }
            // A fresh export starts as an input with driven level 0, whatever the line did before;
            // only the level set by the test carries over.
            line = {true, false, 0, line.input};
            return 0;
        }
        case Node::Unexport:
            if (!ParseNumber(text, number) || state.Exported(number) == nullptr) {
                return EINVAL;
            }
            // Find stops resolving the line's files from here on, even for a descriptor opened
            // earlier, whose next read gets ENOENT.
            state.lines[number].exported = false;
            return 0;
        case Node::Direction: {
            auto& line = *state.Exported(node.line);
            const std::string_view word = WithoutNewline(text);
            if (word == "in") {
                line.output = false;
            } else if (word == "out" || word == "low" || word == "high") {
                line.output = true;
                // "high" and "low" set the level together with the direction, while plain "out"
                // keeps the stored one: a line that drove 1, went to "in" and then to "out" drives
                // 1 again.
                line.driven = word == "high" ? 1 : word == "low" ? 0 : line.driven;
            } else {
                return EINVAL;
            }
            return 0;
        }
        case Node::Value: {
            auto& line = *state.Exported(node.line);
            // Checked before the text is parsed, so an input answers EPERM even to a text that is
            // no number.
            if (!line.output) {
                return EPERM;
            }
            if (!ParseNumber(text, number)) {
                return EINVAL;
            }
            line.driven = number != 0 ? 1 : 0;
            return 0;
        }
        default:
            return EIO;
    }
}

int SysfsGpioStandIn::WriteFile(const char* path, const char* buffer, std::size_t size, off_t,
                                fuse_file_info*) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    const std::string_view text(buffer, size);
    const Node node = Find(state, path);
    int error = node.kind == Node::Missing ? ENOENT : state.FailureOf(path);
    if (error == 0) {
        error = Store(state, node, text);
    }
    // Store sees the whole text, while the log keeps its first 64 bytes. The size field stays 0
    // because it holds the count a read asked for.
    state.Log(Event::Write, path, 0, text, 0, error);
    return error != 0 ? -error : static_cast<int>(size);
}

std::ostream& operator<<(std::ostream& out, const SysfsGpioStandIn::Event& event) {
    // Indexed by the event's kind, so the order has to match the Event::Kind enumerators.
    static constexpr const char* kKinds[] = {"open", "truncate", "read", "write", "(log full)"};
    out << kKinds[event.kind] << ' ' << event.path;
    if (event.kind == SysfsGpioStandIn::Event::Open) {
        out << " flags 0" << std::oct << event.flags << std::dec;
    }
    if (event.kind == SysfsGpioStandIn::Event::Read) {
        out << " asked " << event.size;
    }
    // A write shows its quotes even when empty, so that a write of nothing stays visible; a read
    // that returned nothing prints none.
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
