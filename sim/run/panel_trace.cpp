#include "panel_trace.h"

namespace boardsim {
namespace {

unsigned long long microseconds(uint64_t ns) {
    return static_cast<unsigned long long>(ns / 1000);
}

}  // namespace

void PanelTrace::onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                           uint32_t dataBytes) {
    std::fprintf(out_, "%llu %02X", microseconds(startNs), command);
    if (command == command::kMemoryWrite) {
        std::fprintf(out_, " [%u]\n", dataBytes);
        return;
    }
    for (uint8_t byte : parameters) {
        std::fprintf(out_, " %02X", byte);
    }
    if (dataBytes > parameters.size()) {
        std::fprintf(out_, " ... [%u]", dataBytes);
    }
    std::fputc('\n', out_);
}

void PanelTrace::onResetPulse(uint64_t ns) {
    std::fprintf(out_, "%llu reset\n", microseconds(ns));
}

void PanelTrace::onNote(uint64_t ns, std::string_view text) {
    std::fprintf(out_, "%llu note: %.*s\n", microseconds(ns), static_cast<int>(text.size()),
                 text.data());
}

}  // namespace boardsim
