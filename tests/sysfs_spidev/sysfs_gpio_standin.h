// SPDX-License-Identifier: MIT
// A stand-in for the kernel's GPIO sysfs tree, served over FUSE at the real path
// /sys/class/gpio of the test process's private mount namespace. It behaves like the kernel
// for what a user of export, unexport, direction and value sees, and records every access.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuse_server.h"
#include "shared_memory.h"

class SysfsGpioStandIn {
  public:
    // One access to a file, path relative to /sys/class/gpio ("/export", "/gpio25/value").
    struct Event {
        enum Kind { Open, Truncate, Read, Write, Lost };  // Lost: the log was full
        Kind kind;
        std::string path;
        int flags = 0;         // Open: the open flags that matter (access mode, create, ...)
        std::string bytes;     // Write: the bytes written; Read: the bytes answered
        std::size_t size = 0;  // Read: the number of bytes asked for
        int error = 0;         // the errno the access was answered with, 0 when it succeeded

        bool operator==(const Event&) const = default;
    };

    static constexpr int kMaxLines = 64;

    // Lines 0 to lineCount - 1 exist (at most kMaxLines).
    explicit SysfsGpioStandIn(int lineCount = 54);
    SysfsGpioStandIn(const SysfsGpioStandIn&) = delete;
    SysfsGpioStandIn& operator=(const SysfsGpioStandIn&) = delete;
    ~SysfsGpioStandIn();

    // Mounts the tree at /sys/class/gpio (over a private, empty /sys/class). Returns "" on
    // success, otherwise why not.
    std::string Mount();
    // Takes the tree away again: /sys/class/gpio is then an empty directory, as on a kernel
    // without sysfs GPIO support.
    void Unmount() { server_.Stop(); }

    // The level the outside world puts on a line; an input reads it (0 until set).
    void SetInputLevel(int line, int level);
    // Every read and write of this file fails with the errno from now on (0: no longer).
    void FailFile(const std::string& path, int error);

    bool Exported(int line) const;
    bool IsOutput(int line) const;
    int DrivenLevel(int line) const;  // -1 for a line that is not exported
    std::vector<Event> Events() const;
    void ClearEvents();

  private:
    struct State;
    struct Node;

    static State& Shared();
    static Node Find(State& state, std::string_view path);
    static int Store(State& state, const Node& node, std::string_view text);
    static int GetAttr(const char* path, struct stat* st, fuse_file_info* fi);
    static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                       fuse_file_info* fi, fuse_readdir_flags flags);
    static int OpenFile(const char* path, fuse_file_info* fi);
    static int TruncateFile(const char* path, off_t size, fuse_file_info* fi);
    static int ReadFile(const char* path, char* buffer, std::size_t size, off_t offset,
                        fuse_file_info* fi);
    static int WriteFile(const char* path, const char* buffer, std::size_t size, off_t offset,
                         fuse_file_info* fi);

    SharedBlock<State> state_;
    FuseServer server_;
};

std::ostream& operator<<(std::ostream& out, const SysfsGpioStandIn::Event& event);
