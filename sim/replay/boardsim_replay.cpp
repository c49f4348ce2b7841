// SPDX-License-Identifier: MIT
// boardsim_replay STREAM OUT.png: renders a captured panel byte stream (a file, or - for
// standard input) through the simulated panel, backlight on, into a PNG of the glass (a file,
// or - for standard output when that is not a terminal). Exit status 0 on success, 2 for a
// usage or input error, 1 when the PNG cannot be written.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "glass.h"
#include "png_file.h"
#include "quoted.h"
#include "stream_replay.h"

namespace {

constexpr const char* kProgram = "boardsim_replay";

void say(const std::string& text) {
    std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(text.size()), text.data());
}

// Protocol notes go to standard error with the stream line that caused them.
class NotePrinter : public boardsim::PanelListener {
  public:
    explicit NotePrinter(const unsigned& line) : line_(line) {}
    void onCommand(uint64_t, uint8_t, std::span<const uint8_t>, uint32_t) override {}
    void onResetPulse(uint64_t) override {}
    void onNote(uint64_t, std::string_view text) override {
        say("line " + std::to_string(line_) + ": note: " + std::string(text));
    }

  private:
    const unsigned& line_;
};

int usage() {
    std::fprintf(stderr,
                 "usage: %s STREAM OUT.png   (STREAM a file, or - for standard input; OUT.png a "
                 "file, or - for standard output)\n",
                 kProgram);
    return 2;
}

struct LineBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
    ~LineBuffer() { std::free(data); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string streamName = argv[1];
    const std::string outName = argv[2];
    const bool fromStdin = streamName == "-";
    const std::string shownName = fromStdin ? "standard input" : boardsim::quoted(streamName);
    const bool toStdout = outName == "-";
    if (outName.empty()) {
        say("the name of the PNG to write is empty; give a file, or - for standard output");
        return 2;
    }
    if (toStdout && ::isatty(STDOUT_FILENO) == 1) {
        say("will not write a PNG picture to a terminal; redirect standard output");
        return 2;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
    if (!fromStdin) {
        file.reset(std::fopen(streamName.c_str(), "r"));
        if (!file) {
            say("cannot open " + shownName + ": " + std::strerror(errno));
            return 2;
        }
    }
    std::FILE* in = fromStdin ? stdin : file.get();

    // Heap allocated: the controller holds the whole frame memory.
    auto panel = std::make_unique<boardsim::PanelController>();
    unsigned lineNumber = 0;
    NotePrinter notes(lineNumber);
    panel->addListener(&notes);
    boardsim::StreamReplay replay(*panel);

    LineBuffer buffer;
    std::string error;
    for (;;) {
        errno = 0;
        const ssize_t length = ::getline(&buffer.data, &buffer.capacity, in);
        if (length < 0) {
            break;
        }
        ++lineNumber;
        std::string_view line(buffer.data, static_cast<std::size_t>(length));
        if (line.ends_with('\n')) {
            line.remove_suffix(1);
        }
        if (!replay.feedLine(line, error)) {
            say(shownName + " line " + std::to_string(lineNumber) + ": " + error);
            return 2;
        }
    }
    // The end of the stream, or a read that failed (standard input a folder, say).
    if (std::ferror(in)) {
        say("cannot read " + shownName + ": " + std::strerror(errno != 0 ? errno : EIO));
        return 2;
    }
    replay.finish();

    const boardsim::GlassImage glass = boardsim::renderGlass(*panel, true);
    if (toStdout) {
        if (!boardsim::writePngTo(stdout, glass, error)) {
            say("cannot write standard output: " + error);
            return 1;
        }
    } else if (!boardsim::writePng(outName, glass, error)) {
        say("cannot write " + error);
        return 1;
    }
    return 0;
}
