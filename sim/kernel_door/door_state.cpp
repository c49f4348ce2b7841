#include "door_state.h"

#include <fcntl.h>

#include "machine_link.h"

namespace kerneldoor {

namespace detail {

void load(State& s, const Layout& layout) {
    s.layout = layout;
    s.chips.clear();
    for (const Chip& chip : layout.chips) {
        s.chips.push_back({chip, std::vector<LineState>(chip.lines)});
    }
    for (const HeldLine& held : layout.held) {
        for (ChipState& chip : s.chips) {
            if (chip.chip.number == held.chip && held.offset < chip.lines.size()) {
                chip.lines[held.offset].consumer = held.consumer;
            }
        }
    }
    s.spiStarted = false;
}

State& state() {
    // Lives to the end of the process: descriptors may still be closed after exit begins.
    static State* instance = [] {
        auto* fresh = new State;
        load(*fresh, fresh->layout);
        machine::watchOutsideLevels(onOutsideLevel);
        return fresh;
    }();
    return *instance;
}

int reserveDescriptor() {
    return __real_open("/dev/null", O_RDWR | O_CLOEXEC);
}

int finish(CallKind kind, int result, uint32_t a, uint32_t b) {
    state().calls.push_back({kind, a, b, result});
    if (result != 0) {
        errno = result;
        return -1;
    }
    return 0;
}

}  // namespace detail

Layout pi4Layout() {
    return {.chips = {{0, "pinctrl-bcm2711", 58, true}, {1, "raspberrypi-exp-gpio", 8}}};
}

Layout pi5Layout() {
    return {.chips = {{0, "pinctrl-rp1", 54, true},
                      {10, "gpio-brcmstb@107d508500", 32},
                      {11, "gpio-brcmstb@107d508520", 4},
                      {12, "gpio-brcmstb@107d517c00", 17},
                      {13, "gpio-brcmstb@107d517c20", 6}}};
}

Layout noHeaderLayout() {
    return {.chips = {{0, "ftdi-cbus", 4}}};
}

void install(const Layout& layout) {
    detail::State& s = detail::state();
    for (const auto& [fd, node] : s.nodes) {
        __real_close(fd);
    }
    s.nodes.clear();
    s.calls.clear();
    detail::load(s, layout);
}

const std::vector<Call>& calls() {
    return detail::state().calls;
}

void clearCalls() {
    detail::state().calls.clear();
}

LineView line(unsigned chip, unsigned offset) {
    for (const detail::ChipState& state : detail::state().chips) {
        if (state.chip.number == chip && offset < state.lines.size()) {
            const detail::LineState& line = state.lines[offset];
            return {line.consumer,     line.output,        line.biasTouched,
                    line.edges.rising, line.edges.falling, line.edges.debounceUs};
        }
    }
    return {};
}

unsigned openDescriptors() {
    return static_cast<unsigned>(detail::state().nodes.size());
}

}  // namespace kerneldoor
