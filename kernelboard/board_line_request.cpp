// SPDX-License-Identifier: MIT
#include "board_line_request.h"

#include <linux/gpio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure_report.h"

namespace kernelboard {

namespace {

using lcdboard::BoardError;
using lcdboard::kBoardWiring;

// An output pulled up: once the program ends and the kernel frees the line, the pin controller
// makes it an input, which keeps the pull (pinctrl-bcm2835's pull registers, gpio-sim's pull):
// the backlight stays lit and the panel out of reset, so the glass keeps its picture. Without it
// GPIO 24 and 27 would fall to their pull-down at boot.
constexpr uint64_t kOutputFlags = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;

// The first board line another consumer holds, as an error; success when none does.
BoardError holderOf(int chipFd) {
    for (std::size_t i = 0; i < BoardLineRequest::kLines; ++i) {
        gpio_v2_line_info info{};
        info.offset = kBoardWiring[i].gpio;
        if (::ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0 &&
            (info.flags & GPIO_V2_LINE_FLAG_USED) != 0) {
            info.consumer[sizeof info.consumer - 1] = '\0';
            return lineBusy(info.offset, info.consumer);
        }
    }
    return {};
}

// Adds an attribute for the lines of mask (none when the mask is empty).
void addAttribute(gpio_v2_line_config& config, uint32_t id, uint64_t value, uint64_t mask) {
    if (mask == 0) {
        return;
    }
    gpio_v2_line_config_attribute& attribute = config.attrs[config.num_attrs++];
    attribute.attr.id = id;
    if (id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE) {
        attribute.attr.debounce_period_us = static_cast<uint32_t>(value);
    } else {
        attribute.attr.flags = value;  // the union's flags and values share their place
    }
    attribute.mask = mask;
}

}  // namespace

BoardError BoardLineRequest::request(int chipFd, const char* chipPath,
                                     const std::array<Start, kLines>& start, std::size_t first,
                                     void (*beforeChange)(void*), void* context) {
    release();
    gpio_v2_line_request request{};
    uint64_t inputs = 0;
    uint64_t high = 0;
    for (std::size_t line = first; line < kLines; ++line) {
        request.offsets[line - first] = kBoardWiring[line].gpio;
        const uint64_t bit = uint64_t{1} << (line - first);
        inputs |= start[line] == Start::Input ? bit : 0;
        high |= start[line] == Start::High ? bit : 0;
    }
    std::strncpy(request.consumer, programName(), sizeof request.consumer - 1);
    request.num_lines = static_cast<uint32_t>(kLines - first);
    // Lines in neither mask take the default flags, none: the kernel leaves them as they are.
    addAttribute(request.config, GPIO_V2_LINE_ATTR_ID_FLAGS, GPIO_V2_LINE_FLAG_INPUT, inputs);
    addAttribute(request.config, GPIO_V2_LINE_ATTR_ID_FLAGS, kOutputFlags, high);
    addAttribute(request.config, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, high, high);
    if (::ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        const int error = errno;
        if (error == EBUSY) {
            if (BoardError held = holderOf(chipFd)) {
                return held;
            }
        }
        return kernelError("requesting the board's lines", chipPath, error);
    }
    fd_.reset(request.fd);
    chipPath_ = chipPath;
    first_ = first;
    beforeChange_ = beforeChange;
    context_ = context;
    for (std::size_t line = 0; line < kLines; ++line) {
        directions_[line] = start[line] == Start::Input  ? Direction::Input
                            : start[line] == Start::High ? Direction::Output
                                                         : Direction::AsIs;
        latches_[line] = start[line] == Start::High;
        latchGiven_[line] = start[line] == Start::High;
    }
    edges_ = 0;
    debounceUs_ = 0;
    return {};
}

BoardError BoardLineRequest::failed(const char* what) {
    return kernelError(what, chipPath_, errno);
}

BoardError BoardLineRequest::applyConfig() {
    gpio_v2_line_config config{};
    uint64_t inputs = 0;
    uint64_t watched = 0;
    uint64_t outputs = 0;
    uint64_t high = 0;
    for (std::size_t line = first_; line < kLines; ++line) {
        if (directions_[line] == Direction::Input) {
            ((edges_ >> line & 1u) != 0 ? watched : inputs) |= bit(line);
        } else if (directions_[line] == Direction::Output) {
            outputs |= bit(line);
            high |= latches_[line] ? bit(line) : 0;
        }
    }
    // Lines in no mask take the default flags, none: they stay as they are.
    addAttribute(config, GPIO_V2_LINE_ATTR_ID_FLAGS, GPIO_V2_LINE_FLAG_INPUT, inputs);
    addAttribute(
        config, GPIO_V2_LINE_ATTR_ID_FLAGS,
        GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING,
        watched);
    addAttribute(config, GPIO_V2_LINE_ATTR_ID_FLAGS, kOutputFlags, outputs);
    addAttribute(config, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, high, outputs);
    addAttribute(config, GPIO_V2_LINE_ATTR_ID_DEBOUNCE, debounceUs_,
                 debounceUs_ != 0 ? watched : 0);
    beforeChange_(context_);
    if (::ioctl(fd_.get(), GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) != 0) {
        return failed("changing a line");
    }
    return {};
}

BoardError BoardLineRequest::setOutput(std::size_t line, bool output, bool deferred) {
    if (!output && directions_[line] == Direction::Input) {
        return {};
    }
    if (output && (directions_[line] == Direction::Output ||
                   (deferred && directions_[line] == Direction::WantsOutput))) {
        return {};
    }
    if (output && !latchGiven_[line]) {
        if (deferred) {
            directions_[line] = Direction::WantsOutput;  // as it is until the level is given
            return {};
        }
        // Driven at the level the line has, so that becoming an output changes nothing.
        beforeChange_(context_);
        bool high = false;
        if (BoardError error = readLevel(line, high)) {
            return error;
        }
        latches_[line] = high;
        latchGiven_[line] = true;
    }
    const Direction before = directions_[line];
    directions_[line] = output ? Direction::Output : Direction::Input;
    BoardError error = applyConfig();
    if (error) {
        directions_[line] = before;
    }
    return error;
}

BoardError BoardLineRequest::setLevel(std::size_t line, bool high) {
    const bool given = latchGiven_[line];
    if (given && latches_[line] == high) {
        return {};
    }
    latches_[line] = high;
    latchGiven_[line] = true;
    if (directions_[line] == Direction::WantsOutput) {
        directions_[line] = Direction::Output;  // requested now, at the level given
        BoardError error = applyConfig();
        if (error) {
            directions_[line] = Direction::WantsOutput;
            latchGiven_[line] = given;
        }
        return error;
    }
    if (directions_[line] != Direction::Output) {
        return {};  // kept, as a latch is, until the line becomes an output
    }
    gpio_v2_line_values values{high ? bit(line) : 0, bit(line)};
    beforeChange_(context_);
    if (::ioctl(fd_.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &values) != 0) {
        return failed("changing a line");
    }
    return {};
}

BoardError BoardLineRequest::readLevel(std::size_t line, bool& high) {
    gpio_v2_line_values values{0, bit(line)};
    if (::ioctl(fd_.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) {
        return failed("reading a line");
    }
    high = (values.bits & bit(line)) != 0;
    return {};
}

BoardError BoardLineRequest::watchEdges(uint64_t mask, uint32_t debounceUs) {
    const uint64_t edgesBefore = edges_;
    const uint32_t debounceBefore = debounceUs_;
    const auto directionsBefore = directions_;
    edges_ = mask;
    debounceUs_ = mask != 0 ? debounceUs : 0;
    for (std::size_t line = first_; line < kLines; ++line) {
        if ((mask >> line & 1u) != 0) {
            directions_[line] = Direction::Input;
        }
    }
    BoardError error = applyConfig();
    if (error) {
        edges_ = edgesBefore;
        debounceUs_ = debounceBefore;
        directions_ = directionsBefore;
        return kernelError("watching the inputs' edges", chipPath_, error.code());
    }
    return {};
}

BoardError BoardLineRequest::waitEdges(lcdboard::Edge* edges, std::size_t max, int timeoutMs,
                                       std::size_t& count) {
    count = 0;
    pollfd watch{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0) {
        return failed("waiting for the inputs' edges");
    }
    if (ready == 0) {
        return {};
    }
    // The kernel gives whole events only, as many as fit.
    std::array<gpio_v2_line_event, 16> events{};
    const std::size_t wanted = std::min(max, events.size());
    const ssize_t got = ::read(fd_.get(), events.data(), wanted * sizeof events[0]);
    if (got < 0) {
        return failed("reading the inputs' edges");
    }
    count = static_cast<std::size_t>(got) / sizeof events[0];
    for (std::size_t i = 0; i < count; ++i) {
        edges[i] = {static_cast<uint8_t>(events[i].offset),
                    events[i].id == GPIO_V2_LINE_EVENT_RISING_EDGE, events[i].timestamp_ns};
    }
    return {};
}

}  // namespace kernelboard
