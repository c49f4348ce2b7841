// An output of a run or a tool: a snapshot, the trace, the report, the recording, a replayed
// picture. A regular file, or a path where nothing is yet, is written under a temporary name in
// the same folder and renamed over the path once complete, so that a failed or concurrent writer
// leaves the old file or a whole new one, never half of one. Anything else found at the path (a
// device such as /dev/stdout or /dev/full, a FIFO, a symbolic link) is written in place and is
// never renamed or removed. Nothing here removes a path it did not create.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace boardsim {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // What was not committed is discarded.
    ~OutputFile() { discard(); }

    // Opens path for writing; false with why filled (the system's reason) when it cannot.
    bool open(const std::string& path, std::string& why);
    bool isOpen() const { return stream_ != nullptr; }
    // Where to write; it stays owned by this object.
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }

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
bool writeOutputFile(const std::string& path, std::string_view content, std::string& error);

}  // namespace boardsim
