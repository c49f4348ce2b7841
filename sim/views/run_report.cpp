#include "run_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace boardsim {

namespace {

constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint32_t kLargestDivider = 65536;

uint32_t effectiveDivider(uint32_t clockDivider) {
    return clockDivider == 0 ? kLargestDivider : clockDivider;
}

// Milliseconds with three decimals, from nanoseconds.
std::string milliseconds(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, ns / kNsPerMs, ns % kNsPerMs / 1000);
    return text;
}

// Appends printf-style text of any length.
void appendf(std::string& out, const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) {
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(length) + 1, format, values...);
    out.resize(at + static_cast<std::size_t>(length));
}

}  // namespace

uint64_t busNs(uint64_t bytes, uint32_t clockDivider) {
    return bytes * 8 * effectiveDivider(clockDivider) * kCoreClockPeriodNs;
}

void RunReport::closeStage(uint64_t ns, TrafficCount counts, uint32_t clockDivider) {
    if (!open_) {
        return;
    }
    Stage& stage = stages_.back();
    stage.endNs = ns < stage.startNs ? stage.startNs : ns;
    stage.end = counts;
    stage.clockDivider = clockDivider;
    open_ = false;
}

void RunReport::beginStage(std::string_view name, uint64_t ns, TrafficCount counts,
                           uint32_t clockDivider) {
    if (finished_) {
        return;
    }
    closeStage(ns, counts, clockDivider);
    Stage stage;
    stage.name = name;
    stage.startNs = ns;
    stage.endNs = ns;
    stage.start = counts;
    stage.end = counts;
    stage.clockDivider = clockDivider;
    stages_.push_back(std::move(stage));
    open_ = true;
}

void RunReport::finish(uint64_t ns, TrafficCount counts, uint32_t clockDivider) {
    if (finished_) {
        return;
    }
    closeStage(ns, counts, clockDivider);
    endNs_ = ns;
    finished_ = true;
}

void RunReport::onNote(uint64_t ns, std::string_view text) {
    ++noteCount_;
    if (notes_.size() < kKeptNotes) {
        notes_.emplace_back(ns, std::string(text));
    }
}

std::string RunReport::text() const {
    std::string out;
    out += "Panel traffic per stage of the run, in virtual time. \"bus ms\" is the time the\n";
    out += "stage's bytes take on the wire at the SPI clock in force (250 MHz / divider);\n";
    out += "\"fastest ms\" at the controller's fastest serial clock, 66 ns per bit.\n\n";
    appendf(out, "%-24s %10s %9s %9s %12s %8s %11s %12s\n", "stage", "bytes", "commands", "pixels",
            "virtual ms", "divider", "bus ms", "fastest ms");

    TrafficCount total;
    uint64_t totalBusNs = 0;
    for (const Stage& stage : stages_) {
        const uint64_t bytes = stage.end.bytes - stage.start.bytes;
        const uint64_t commands = stage.end.commands - stage.start.commands;
        const uint64_t pixels = stage.end.pixels - stage.start.pixels;
        const uint64_t wireNs = busNs(bytes, stage.clockDivider);
        total.bytes += bytes;
        total.commands += commands;
        total.pixels += pixels;
        totalBusNs += wireNs;
        appendf(out, "%-24s %10" PRIu64 " %9" PRIu64 " %9" PRIu64 " %12s %8u %11s %12s\n",
                stage.name.c_str(), bytes, commands, pixels,
                milliseconds(stage.endNs - stage.startNs).c_str(),
                effectiveDivider(stage.clockDivider), milliseconds(wireNs).c_str(),
                milliseconds(bytes * 8 * kFastestBitNs).c_str());
    }
    const uint64_t startNs = stages_.empty() ? 0 : stages_.front().startNs;
    const uint64_t runNs = endNs_ > startNs ? endNs_ - startNs : 0;
    appendf(out, "%-24s %10" PRIu64 " %9" PRIu64 " %9" PRIu64 " %12s %8s %11s %12s\n", "all",
            total.bytes, total.commands, total.pixels, milliseconds(runNs).c_str(), "",
            milliseconds(totalBusNs).c_str(),
            milliseconds(total.bytes * 8 * kFastestBitNs).c_str());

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

    appendf(out,
            "\ntotal: %" PRIu64 " bytes, %" PRIu64 " commands, %" PRIu64 " pixels, %" PRIu64
            " ms\n",
            total.bytes, total.commands, total.pixels, (runNs + kNsPerMs / 2) / kNsPerMs);
    return out;
}

bool RunReport::write(const std::string& path, std::string& error) const {
    const std::string content = text();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written =
        std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    if (!written || std::fclose(file.release()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace boardsim
