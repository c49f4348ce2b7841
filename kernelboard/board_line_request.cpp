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

// Names the first board line another consumer holds; false when none does.
bool reportHolder(int chipFd) {
    // The scan follows the order of kBoardLines, so with several lines held only the first is
    // named: GPIO 25 is asked about before GPIO 27.
    for (uint8_t offset : kBoardLines) {
        gpio_v2_line_info info{};
        info.offset = offset;
        if (::ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0 &&
            (info.flags & GPIO_V2_LINE_FLAG_USED) != 0) {
            // Ends the name inside its array, since reportLineBusy prints it with %s.
            info.consumer[sizeof info.consumer - 1] = '\0';
            reportLineBusy(offset, info.consumer);
            return true;
        }
    }
    return false;
}

}  // namespace

// Copies the offsets from index first on to the start of the request, so the kernel's bit 0 stands
// for line first. With first = 3 the offsets are 6, 19, 5, 26, 13, 21, 20, 16 and num_lines is 8.
// The members change only once the kernel has granted the lines.
bool BoardLineRequest::request(int chipFd, const char* chipPath, void (*beforeChange)(),
                               std::size_t first) {
    gpio_v2_line_request request{};
    std::copy(kBoardLines.begin() + static_cast<std::ptrdiff_t>(first), kBoardLines.end(),
              request.offsets);
    // At most size - 1 bytes are copied into the zeroed struct, so a long program name is cut and
    // still ends in a zero.
    std::strncpy(request.consumer, programName(), sizeof request.consumer - 1);
    request.num_lines = static_cast<uint32_t>(kBoardLines.size() - first);
    // No direction and no bias flag: the kernel leaves each line as it finds it.
    if (::ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        // Saved first, because the ioctl calls in reportHolder may overwrite errno.
        const int error = errno;
        // A holder can let go between the two calls; EBUSY with no holder found then gets the
        // general report.
        if (error != EBUSY || !reportHolder(chipFd)) {
            reportKernelError("requesting the board's lines", chipPath, error);
        }
        return false;
    }
    fd_ = request.fd;
    first_ = first;
    beforeChange_ = beforeChange;
    // AsIs equals neither direction setOutput can ask for, so the first setOutput on a line always
    // reaches the kernel.
    directions_.fill(Direction::AsIs);
    latches_.fill(false);
    edges_ = 0;
    debounceUs_ = 0;
    return true;
}

void BoardLineRequest::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool BoardLineRequest::applyConfig() {
    gpio_v2_line_config config{};
    uint64_t inputs = 0;
    uint64_t watched = 0;
    uint64_t outputs = 0;
    uint64_t high = 0;
    for (std::size_t line = first_; line < kBoardLines.size(); ++line) {
        if (directions_[line] == Direction::Input) {
            ((edges_ >> line & 1u) != 0 ? watched : inputs) |= bit(line);
        } else if (directions_[line] == Direction::Output) {
            outputs |= bit(line);
            high |= latches_[line] ? bit(line) : 0;
        }
    }
    // Lines in neither mask take the default flags, none: they stay as they are.
    auto add = [&config](uint32_t id, uint64_t value, uint64_t mask) {
        // An empty group takes no attribute slot.
        if (mask != 0) {
            gpio_v2_line_config_attribute& attribute = config.attrs[config.num_attrs++];
            attribute.attr.id = id;
            if (id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE) {
                attribute.attr.debounce_period_us = static_cast<uint32_t>(value);
            } else {
                attribute.attr.flags = value;  // the union's flags and values share their place
            }
            attribute.mask = mask;
        }
    };
    add(GPIO_V2_LINE_ATTR_ID_FLAGS, GPIO_V2_LINE_FLAG_INPUT, inputs);
    add(GPIO_V2_LINE_ATTR_ID_FLAGS,
        GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING,
        watched);
    add(GPIO_V2_LINE_ATTR_ID_FLAGS, GPIO_V2_LINE_FLAG_OUTPUT, outputs);
    // Sent along with the output flags so that a line turns into an output at its latched level,
    // and outputs already high do not drop when another line changes.
    add(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, high, outputs);
    add(GPIO_V2_LINE_ATTR_ID_DEBOUNCE, debounceUs_, debounceUs_ != 0 ? watched : 0);
    // Must come right before the ioctl: kernel_bcm2835.cpp passes flushOrEnd here, so bytes
    // batched under the old line state are sent before the state changes.
    beforeChange_();
    return ::ioctl(fd_, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) == 0;
}

// A line that is still in edges_ loses its edge detection while it is an output and gets it back
// when it returns to input.
bool BoardLineRequest::setOutput(std::size_t line, bool output) {
    const Direction wanted = output ? Direction::Output : Direction::Input;
    if (directions_[line] == wanted) {
        return true;
    }
    const Direction before = directions_[line];
    directions_[line] = wanted;
    if (!applyConfig()) {
        // Restored so that a repeated call is not taken for a direction already set.
        directions_[line] = before;
        return false;
    }
    return true;
}

bool BoardLineRequest::setLevel(std::size_t line, bool high) {
    if (latches_[line] == high) {
        return true;
    }
    latches_[line] = high;
    if (directions_[line] != Direction::Output) {
        return true;  // kept, as a latch is, until the line becomes an output
    }
    gpio_v2_line_values values{high ? bit(line) : 0, bit(line)};
    beforeChange_();
    return ::ioctl(fd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) == 0;
}

// Leaves high untouched on failure. It does not run beforeChange_, as a read changes no line;
// bcm2835_gpio_lev flushes the batch itself.
bool BoardLineRequest::readLevel(std::size_t line, bool& high) {
    gpio_v2_line_values values{0, bit(line)};
    if (::ioctl(fd_, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) {
        return false;
    }
    high = (values.bits & bit(line)) != 0;
    return true;
}

// The new mask replaces the old one, and lines dropped from it stay inputs without edge detection.
// All three members are saved first, so a refusal leaves them matching what the kernel still has.
bool BoardLineRequest::watchEdges(uint64_t mask, uint32_t debounceUs) {
    const uint64_t edgesBefore = edges_;
    const uint32_t debounceBefore = debounceUs_;
    const auto directionsBefore = directions_;
    edges_ = mask;
    debounceUs_ = mask != 0 ? debounceUs : 0;
    // Mask bits below first_ belong to lines outside the request and turn nothing into an input.
    for (std::size_t line = first_; line < kBoardLines.size(); ++line) {
        if ((mask >> line & 1u) != 0) {
            directions_[line] = Direction::Input;
        }
    }
    if (!applyConfig()) {
        edges_ = edgesBefore;
        debounceUs_ = debounceBefore;
        directions_ = directionsBefore;
        return false;
    }
    return true;
}

int BoardLineRequest::waitEdges(Edge* edges, std::size_t max, int timeoutMs) {
    pollfd watch{fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready <= 0) {
        return ready;
    }
    // The kernel gives whole events only, as many as fit.
    std::array<gpio_v2_line_event, 16> events{};
    // One call reads 16 events at most, even for a larger max; the rest stay queued in the kernel
    // for the next call.
    const std::size_t wanted = std::min(max, events.size());
    const ssize_t got = ::read(fd_, events.data(), wanted * sizeof events[0]);
    if (got < 0) {
        return -1;
    }
    const auto count = static_cast<std::size_t>(got) / sizeof events[0];
    for (std::size_t i = 0; i < count; ++i) {
        // The event's offset is the line's number on the chip, which is the BCM number, so pin
        // needs no lookup in kBoardLines.
        edges[i] = {static_cast<uint8_t>(events[i].offset),
                    events[i].id == GPIO_V2_LINE_EVENT_RISING_EDGE, events[i].timestamp_ns};
    }
    return static_cast<int>(count);
}

}  // namespace kernelboard
