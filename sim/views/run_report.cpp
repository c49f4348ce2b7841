// SPDX-License-Identifier: MIT
#include "run_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "machine.h"

namespace boardsim {

namespace {

// Milliseconds with three decimals, from nanoseconds.
std::string milliseconds(uint64_t ns) {
    // The fraction is the remainder in whole microseconds, cut off rather than rounded: 1234567 ns
    // gives 1 and 234567 / 1000 = 234, so "1.234".
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, ns / kNsPerMs, ns % kNsPerMs / 1000);
    return text;
}

// Appends printf-style text of any length.
void appendf(std::string& out, const char* format, auto... values) {
    // This first pass writes nothing and only measures. An empty result or a formatting error
    // leaves out unchanged.
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) {
        return;
    }
    const std::size_t at = out.size();
    // The extra character is room for the terminating null that snprintf writes; the last resize
    // drops it again. Growing out may move its storage, so no value may point into out.
    out.resize(at + static_cast<std::size_t>(length) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(length) + 1, format, values...);
    out.resize(at + static_cast<std::size_t>(length));
}

// The name and spaces after it up to width characters (UTF-8 code points, the bytes that do
// not continue a character), so that the columns after a name of several-byte characters stay
// in line.
std::string padded(std::string_view name, std::size_t width) {
    // An "é" stored as C3 A9 counts once, since A9 has the top bits 10. The cast keeps the test
    // independent of whether char is signed.
    const auto characters =
        static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        }));
    std::string out(name);
    // A name longer than width stays whole; the test keeps the unsigned subtraction from wrapping.
    out.append(characters < width ? width - characters : 0, ' ');
    return out;
}

// Must equal the 24 in the "%-24s" of the heading and of the "all" row, or the columns shift.
constexpr std::size_t kStageColumn = 24;

}  // namespace

uint64_t busNs(uint64_t bytes, uint32_t clockDivider) {
    // The cast turns a divider of 65536 into 0, which counts as 65536.
    return bytes * Spi0::byteNsAt(static_cast<uint16_t>(clockDivider));
}

RunReport::RunReport(std::function<uint32_t()> clockDivider)
    : clockDivider_(std::move(clockDivider)) {}

// Nothing closes the stage before: text() takes each stage's end from the start of the next one.
void RunReport::beginStage(std::string name, uint64_t ns) {
    Stage stage;
    stage.name = std::move(name);
    stage.startNs = ns;
    stages_.push_back(std::move(stage));
}

// Drops everything pending, so stages have to be announced after this call.
void RunReport::start(std::string_view name, uint64_t ns) {
    stages_.clear();
    announced_.clear();
    awaitingCommand_ = afterCommandDue_ = finished_ = false;
    pixelsSinceCommand_ = 0;
    notes_.clear();
    noteCount_ = 0;
    beginStage(std::string(name), ns);
}

void RunReport::announceStage(std::string_view name, uint64_t ns, Until needs) {
    if (finished_ || stages_.empty()) {
        return;
    }
    // Searching for the first later time puts a stage behind those with the same ns, so equal
    // times keep the order of their announcement.
    const auto later = std::upper_bound(announced_.begin(), announced_.end(), ns,
                                        [](uint64_t at, const Announced& a) { return at < a.ns; });
    announced_.insert(later, {std::string(name), ns, needs});
}

void RunReport::announceStageAfter(uint8_t command, std::string_view name) {
    // Only one such request is held; another call before the command arrives replaces its code and
    // name.
    awaitingCommand_ = true;
    awaitedCommand_ = command;
    afterCommandStage_ = name;
}

// Begins the stages announced up to commandNs: one that has no command of its own begins where
// it was announced, the last one with the command.
void RunReport::beginAnnounced(uint64_t commandNs) {
    // With stages announced at 100, 200 and 300 and a command at 250, two are due: the first
    // starts at 100, the second at 250, and the third keeps waiting.
    std::size_t due = 0;
    while (due < announced_.size() && announced_[due].ns <= commandNs) {
        ++due;
    }
    for (std::size_t at = 0; at < due; ++at) {
        beginStage(std::move(announced_[at].name), at + 1 < due ? announced_[at].ns : commandNs);
    }
    announced_.erase(announced_.begin(), announced_.begin() + static_cast<std::ptrdiff_t>(due));
}

void RunReport::onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t>,
                          uint32_t dataBytes) {
    if (finished_ || stages_.empty()) {
        return;
    }
    // Runs before the code is compared below, so the awaited command still counts to the old stage
    // and the one after it opens the new stage. Announced at startNs, the stage is due at once in
    // beginAnnounced.
    if (afterCommandDue_) {
        afterCommandDue_ = false;
        announceStage(afterCommandStage_, startNs);
    }
    beginAnnounced(startNs);
    if (awaitingCommand_ && command == awaitedCommand_) {
        awaitingCommand_ = false;
        afterCommandDue_ = true;
    }
    // Taken only after beginAnnounced, which may add stages and so move the vector's elements.
    Stage& stage = stages_.back();
    // The command code is one byte on top of its data; widening first keeps the sum from
    // overflowing 32 bits.
    const uint64_t bytes = 1 + uint64_t{dataBytes};
    stage.bytes += bytes;
    stage.commands += 1;
    stage.pixels += pixelsSinceCommand_;
    pixelsSinceCommand_ = 0;
    // The divider is asked for at each command, so a clock change during a stage prices only the
    // commands reported after it.
    stage.busNs += busNs(bytes, clockDivider_ ? clockDivider_() : 0);
    // Eight bits of 66 ns make 528 ns per byte.
    stage.fastestNs += bytes * 8 * kFastestBitNs;
}

void RunReport::finish(uint64_t ns) {
    if (finished_ || stages_.empty()) {
        return;
    }
    // Stages due without a command of their own: a TheEnd stage gets a row with zero traffic from
    // its announced time, while an ItsFirstCommand stage is dropped and its time stays with the
    // stage before. If 900 is announced as TheEnd and the run ends at 1000, its row shows 100 ns.
    while (!announced_.empty() && announced_.front().ns <= ns) {
        if (announced_.front().needs == Until::TheEnd) {
            beginStage(std::move(announced_.front().name), announced_.front().ns);
        }
        announced_.erase(announced_.begin());
    }
    announced_.clear();
    endNs_ = ns;
    finished_ = true;
}

void RunReport::onNote(uint64_t ns, std::string_view text) {
    // Counts the notes beyond kKeptNotes too, so text() can tell how many it leaves out: 205 notes
    // print 200 and "5 more".
    ++noteCount_;
    if (notes_.size() < kKeptNotes) {
        notes_.emplace_back(ns, std::string(text));
    }
}

std::string RunReport::text() const {
    std::string out;
    out += "Panel traffic per stage of the run. A stage runs in virtual time from its first\n";
    out += "command to the first command of the next one, so a pause counts to the stage before\n";
    out += "it. \"bus ms\" is the time the stage's bytes take on the wire at the SPI clock in\n";
    out += "force (250 MHz / divider), \"fastest ms\" at the controller's fastest serial clock\n";
    out += "(66 ns per bit).\n\n";
    appendf(out, "%-24s %10s %9s %9s %12s %11s %12s\n", "stage", "bytes", "commands", "pixels",
            "virtual ms", "bus ms", "fastest ms");

    Stage total;
    for (std::size_t at = 0; at < stages_.size(); ++at) {
        const Stage& stage = stages_[at];
        // The last stage has no successor and ends with the run.
        const uint64_t endNs = at + 1 < stages_.size() ? stages_[at + 1].startNs : endNs_;
        total.bytes += stage.bytes;
        total.commands += stage.commands;
        total.pixels += stage.pixels;
        total.busNs += stage.busNs;
        total.fastestNs += stage.fastestNs;
        // The name goes through padded because printf's width counts bytes, not characters.
        appendf(out, "%s %10" PRIu64 " %9" PRIu64 " %9" PRIu64 " %12s %11s %12s\n",
                padded(stage.name, kStageColumn).c_str(), stage.bytes, stage.commands, stage.pixels,
                milliseconds(endNs > stage.startNs ? endNs - stage.startNs : 0).c_str(),
                milliseconds(stage.busNs).c_str(), milliseconds(stage.fastestNs).c_str());
    }
    const uint64_t startNs = stages_.empty() ? 0 : stages_.front().startNs;
    // Measured over the whole run instead of summed from the rows, whose times are each cut to
    // microseconds. An end before the start gives 0 rather than a wrapped value.
    const uint64_t runNs = endNs_ > startNs ? endNs_ - startNs : 0;
    appendf(out, "%-24s %10" PRIu64 " %9" PRIu64 " %9" PRIu64 " %12s %11s %12s\n", "all",
            total.bytes, total.commands, total.pixels, milliseconds(runNs).c_str(),
            milliseconds(total.busNs).c_str(), milliseconds(total.fastestNs).c_str());

    if (noteCount_ == 0) {
        out += "\nprotocol notes: none\n";
    } else {
        appendf(out, "\nprotocol notes: %" PRIu64 "\n", noteCount_);
        for (const auto& [ns, note] : notes_) {
            out += "  " + milliseconds(ns) + " ms: " + note + "\n";
        }
        if (noteCount_ > notes_.size()) {
            appendf(out, "  ... and %" PRIu64 " more\n", noteCount_ - notes_.size());
        }
    }

    // Adding half a millisecond rounds this time to the nearest one: 1500000 ns prints 2, 1499999
    // ns prints 1.
    appendf(out,
            "\ntotal: %" PRIu64 " bytes, %" PRIu64 " commands, %" PRIu64 " pixels, %" PRIu64
            " ms\n",
            total.bytes, total.commands, total.pixels, (runNs + kNsPerMs / 2) / kNsPerMs);
    return out;
}

}  // namespace boardsim
