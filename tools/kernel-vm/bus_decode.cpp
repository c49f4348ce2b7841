// SPDX-License-Identifier: MIT
// bus_decode TRACE BASE FOLDER [NAME=BYTES]...: the panel's bus traced inside the virtual
// machine (see bus_trace.h) as replay streams for boardsim_replay, written to FOLDER:
//   all.stream      everything the trace holds
//   NAME.stream     for each NAME=BYTES: the first BYTES bytes; for each "cut NAME" mark of the
//                   trace: the bytes before it
//   summary         "bytes N", "reset-pulses N", "reset-held-low 0|1", then per cut
//                   "cut NAME bytes N gap-us G" (G: the microseconds between the cut's last
//                   byte and the next, "end" when none follows) and per mark "mark NAME bytes N"
// BASE is the header chip's first global GPIO number. Exit status 0 when written, 2 for a usage
// error or a trace that cannot be read, 1 when a file cannot be written.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bus_trace.h"

namespace {

int fail(const std::string& why, int status) {
    std::fprintf(stderr, "bus_decode: %s\n", why.c_str());
    return status;
}

bool validName(const std::string& name) {
    return !name.empty() && name.find_first_of("/ \t\n") == std::string::npos && name != "all" &&
           name != "summary";
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return fail("usage: bus_decode TRACE BASE FOLDER [NAME=BYTES]...", 2);
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        return fail(std::string("cannot read ") + argv[1], 2);
    }
    std::ostringstream text;
    text << in.rdbuf();
    kernelvm::BusLines lines{};
    try {
        lines.base = static_cast<unsigned>(std::stoul(argv[2]));
    } catch (const std::exception&) {
        return fail("BASE is a GPIO number", 2);
    }
    const std::string folder = argv[3];
    kernelvm::BusTrace trace;
    std::string error;
    if (!kernelvm::decodeBusTrace(text.str(), lines, trace, error)) {
        return fail(std::string(argv[1]) + " " + error, 2);
    }

    std::string summary = "bytes " + std::to_string(trace.byteTimes.size()) + "\nreset-pulses " +
                          std::to_string(trace.resetPulses) + "\nreset-held-low " +
                          (trace.resetHeldLow ? "1" : "0") + "\n";
    std::vector<kernelvm::BusCut> cuts;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::size_t bytes = 0;
        try {
            std::size_t used = 0;
            bytes = std::stoul(arg.substr(equals + 1), &used);
            if (equals == std::string::npos || used != arg.size() - equals - 1) {
                throw std::invalid_argument("");
            }
        } catch (const std::exception&) {
            return fail("a cut is NAME=BYTES: " + arg, 2);
        }
        if (!validName(name)) {
            return fail("not a name for a cut: " + name, 2);
        }
        if (bytes > trace.byteTimes.size()) {
            return fail("the cut " + arg + " lies beyond the trace's " +
                            std::to_string(trace.byteTimes.size()) + " bytes",
                        2);
        }
        const std::string gap =
            bytes == trace.byteTimes.size() || bytes == 0
                ? std::string("end")
                : std::to_string(trace.byteTimes[bytes] - trace.byteTimes[bytes - 1]);
        summary += "cut " + name + " bytes " + std::to_string(bytes) + " gap-us " + gap + "\n";
        cuts.push_back(kernelvm::cutAtBytes(trace, name, bytes));
    }
    for (const kernelvm::BusCut& mark : trace.marks) {
        if (!validName(mark.name)) {
            return fail("not a name for a cut: " + mark.name, 2);
        }
        summary += "mark " + mark.name + " bytes " + std::to_string(mark.bytes) + "\n";
        cuts.push_back(mark);
    }
    for (const kernelvm::BusCut& cut : cuts) {
        if (!write(folder + "/" + cut.name + ".stream", kernelvm::replayStream(trace, cut.items))) {
            return fail("cannot write " + folder + "/" + cut.name + ".stream", 1);
        }
    }
    if (!write(folder + "/all.stream", kernelvm::replayStream(trace, trace.items.size())) ||
        !write(folder + "/summary", summary)) {
        return fail("cannot write into " + folder, 1);
    }
    return 0;
}
