// SPDX-License-Identifier: MIT
// An output of a run or a tool: a snapshot, the trace, the report, the recording, a replayed
// picture.
//
// A regular file, or a path where nothing is yet, is written under a temporary name in the same
// folder and renamed over the path once complete, so that a failed or concurrent writer leaves
// the old file or a whole new one, never half of one. A file replaced keeps its owner, group and
// mode where the writer can give them, and never a set-user-ID or set-group-ID bit under an
// owner that is not the old one's; a file whose mode denies the writer writing is not replaced
// (as the shell's > would refuse it). A file the writer may write in a folder it may not (no
// temporary can be made there) is written in place.
//
// A path the user named may be a symbolic link, followed only where the kernel's rule for sticky
// world-writable folders would follow it (see link_rule.h); written through, the link stays. A
// file the run names itself in its output folder is always replaced: whatever stands at its
// name (a link, a FIFO, a device) is never written through. Standard output or standard error,
// when it is a regular file that the path reaches, is written through the same open file
// description, as the shell's 2>&1 would: appended, both whole. Anything else found at the path
// (a device such as /dev/null or /dev/full, a FIFO) is written in place and is never renamed or
// removed. Nothing here removes a path it did not create.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace boardsim {

// Who named an output's path.
enum class OutputNaming {
    ByUser,  // a setting or an argument: links followed by the rule above
    ByRun,   // the run's own name in its output folder: replaced, never written through
};

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // What was not committed is discarded.
    ~OutputFile() { discard(); }

    // Opens path for writing; false with why filled (the system's reason, or the rule that
    // refuses it) when it cannot.
    bool open(const std::string& path, std::string& why,
              OutputNaming naming = OutputNaming::ByUser);
    bool isOpen() const { return stream_ != nullptr; }
    // Where to write; it stays owned by this object.
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Whether what is written goes to the path at once (not replaced whole at commit).
    bool inPlace() const { return isOpen() && temporary_.empty(); }

    // Flushes and closes, checking both, and puts the file in place. False with why filled
    // when anything written did not get there; a temporary is removed then and the path keeps
    // what it held.
    bool commit(std::string& why);
    // Drops what was written: a temporary is removed, an output written in place is closed.
    void discard();

  private:
    std::string path_;
    std::string temporary_;  // empty: written in place
    std::FILE* stream_ = nullptr;
};

// Writes content to path as an OutputFile. False with error filled ("cannot create PATH: why"
// or "cannot write PATH: why").
bool writeOutputFile(const std::string& path, std::string_view content, std::string& error,
                     OutputNaming naming = OutputNaming::ByUser);

// Removes the temporaries of every output still being written, from a signal handler (it is
// async-signal-safe): a process that a signal ends leaves none behind.
void removeTemporariesNow();

}  // namespace boardsim
