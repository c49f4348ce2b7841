// boardsim_replay STREAM OUT.png: renders a captured panel byte stream (a file, or - for
// standard input) through the simulated panel, backlight on, into a PNG of the glass.
// Exit status 0 on success, 2 for a usage or input error, 1 when the PNG cannot be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "glass.h"
#include "png_file.h"
#include "stream_replay.h"

namespace {

constexpr const char* kProgram = "boardsim_replay";

// Protocol notes go to standard error with the stream line that caused them.
class NotePrinter : public boardsim::PanelListener {
  public:
    explicit NotePrinter(const unsigned& line) : line_(line) {}
    void onCommand(uint64_t, uint8_t, std::span<const uint8_t>, uint32_t) override {}
    void onResetPulse(uint64_t) override {}
    void onNote(uint64_t, std::string_view text) override {
        std::fprintf(stderr, "%s: line %u: note: %.*s\n", kProgram, line_,
                     static_cast<int>(text.size()), text.data());
    }

  private:
    const unsigned& line_;
};

int usage() {
    std::fprintf(stderr, "usage: %s STREAM OUT.png   (STREAM a file, or - for standard input)\n",
                 kProgram);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string streamName = argv[1];
    const std::string outName = argv[2];
    const std::string shownName = streamName == "-" ? "standard input" : streamName;

    std::ifstream file;
    if (streamName != "-") {
        file.open(streamName);
        if (!file) {
            std::fprintf(stderr, "%s: cannot open %s\n", kProgram, streamName.c_str());
            return 2;
        }
    }
    std::istream& in = streamName == "-" ? std::cin : file;

    // Heap allocated: the controller holds the whole frame memory.
    auto panel = std::make_unique<boardsim::PanelController>();
    unsigned lineNumber = 0;
    NotePrinter notes(lineNumber);
    panel->addListener(&notes);
    boardsim::StreamReplay replay(*panel);

    std::string line;
    std::string error;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!replay.feedLine(line, error)) {
            std::fprintf(stderr, "%s: %s line %u: %s\n", kProgram, shownName.c_str(), lineNumber,
                         error.c_str());
            return 2;
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, shownName.c_str());
        return 2;
    }
    replay.finish();

    if (!boardsim::writePng(outName, boardsim::renderGlass(*panel, true), error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    return 0;
}
