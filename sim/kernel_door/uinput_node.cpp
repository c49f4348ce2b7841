// SPDX-License-Identifier: MIT
// /dev/uinput of the kernel's uinput module, as far as a program makes a keyboard with it: the
// event types and keys set, the device's setup, its creation and removal, and the events
// written, checked as the module checks them. With KERNELDOOR_LOG set, each step is also a line
// of that file, for tests that run a program as a process.
#include <fcntl.h>
#include <linux/uinput.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door_state.h"
#include "machine_link.h"

namespace kerneldoor::detail {

namespace {

// Keeps one device record in the shared state, which openUinput replaces with a fresh one and the
// later calls change. Event types, keys and setup are taken before creation and refused while the
// device exists, and events are taken only while it exists. The ioctl helpers return 0 or an errno
// value, and uinputIoctl hands that to finish together with the request. After a removal or a
// close the record stays readable through uinput() until the next successful open.
void add(std::vector<uint16_t>& set, uint16_t value) {
    // Sorted and without repeats, so the log does not depend on the order of the calls: 30, 16, 30
    // gives 16,30.
    if (std::find(set.begin(), set.end(), value) == set.end()) {
        set.push_back(value);
        std::sort(set.begin(), set.end());
    }
}

std::string joined(const std::vector<uint16_t>& values) {
    std::string text;
    for (uint16_t value : values) {
        text.append(text.empty() ? "" : ",").append(std::to_string(value));
    }
    return text;
}

int setBit(std::vector<uint16_t>& set, void* argument, unsigned limit) {
    // These requests carry the number in the pointer argument itself, so it is converted and never
    // dereferenced.
    const auto value = static_cast<unsigned>(reinterpret_cast<uintptr_t>(argument));
    // The limit itself is allowed. EV_MAX and KEY_MAX both fit in 16 bits, so the narrowing below
    // loses nothing.
    if (state().uinput.created || value > limit) {
        return EINVAL;
    }
    add(set, static_cast<uint16_t>(value));
    return 0;
}

int setup(const uinput_setup& given) {
    UinputDevice& device = state().uinput;
    // Refusing an empty name lets create() read an empty device.name as "no setup yet".
    if (device.created || given.name[0] == '\0') {
        return EINVAL;
    }
    // The length is bounded because a name that fills the whole array has no terminator.
    device.name.assign(given.name, strnlen(given.name, UINPUT_MAX_NAME_SIZE));
    device.bustype = given.id.bustype;
    return 0;
}

int create() {
    UinputDevice& device = state().uinput;
    if (device.created || device.name.empty()) {
        return EINVAL;
    }
    device.created = true;
    logLine("create " + device.name + " types=" + joined(device.eventTypes) +
            " keys=" + joined(device.keys));
    return 0;
}

int destroy() {
    UinputDevice& device = state().uinput;
    if (!device.created) {
        return EINVAL;
    }
    device.created = false;
    device.destroyed = true;
    logLine("destroy");
    return 0;
}

}  // namespace

void logLine(const std::string& text) {
    // Read again for every line, so a change of the variable takes effect at once; an empty value
    // counts as unset.
    const char* path = std::getenv("KERNELDOOR_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Opened for appending and closed for each line, so a reader finds whole lines while the
    // program still runs. The time is in microseconds: 2,500,000 ns is written as 2500.
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %llu\n", text.c_str(),
                     static_cast<unsigned long long>(machine::nowNs() / 1000));
        std::fclose(file);
    }
}

int openUinput() {
    State& s = state();
    if (!s.layout.uinputPresent) {
        return finish(CallKind::Open, ENOENT);
    }
    if (s.layout.uinputDenied) {
        return finish(CallKind::Open, EACCES);
    }
    // Both flags are needed: a closed record still has opened set, and it must not block the next
    // open.
    if (s.uinput.opened && !s.uinput.closed) {
        return finish(CallKind::Open, EBUSY);  // one device at a time in this stand-in
    }
    // Reserved before the record is reset, so a failure here leaves the former device's record as
    // it was.
    const int fd = reserveDescriptor();
    if (fd < 0) {
        return finish(CallKind::Open, errno);
    }
    s.uinput = {};
    s.uinput.opened = true;
    s.nodes[fd] = {NodeKind::Uinput};
    finish(CallKind::Open, 0, static_cast<uint32_t>(fd));
    return fd;
}

int uinputIoctl(unsigned long request, void* argument) {
    UinputDevice& device = state().uinput;
    // ENOTTY stays the answer to a request the switch does not know.
    int result = ENOTTY;
    switch (request) {
        case UI_SET_EVBIT:
            result = setBit(device.eventTypes, argument, EV_MAX);
            break;
        case UI_SET_KEYBIT:
            result = setBit(device.keys, argument, KEY_MAX);
            break;
        case UI_DEV_SETUP:
            // Here the argument is a real address, unlike in the two bit requests above.
            result = setup(*static_cast<const uinput_setup*>(argument));
            break;
        case UI_DEV_CREATE:
            result = create();
            break;
        case UI_DEV_DESTROY:
            result = destroy();
            break;
        default:
            break;
    }
    return finish(CallKind::Uinput, result, static_cast<uint32_t>(request));
}

ssize_t writeUinput(const void* buffer, std::size_t length) {
    UinputDevice& device = state().uinput;
    if (!device.created || length < sizeof(input_event)) {
        return finish(CallKind::UinputWrite, EINVAL);
    }
    if (state().layout.uinputGone) {
        return finish(CallKind::UinputWrite, ENODEV);
    }
    // Only whole events are taken: with events of 24 bytes, a write of 60 stores two and returns
    // 48.
    const std::size_t count = length / sizeof(input_event);
    for (std::size_t i = 0; i < count; ++i) {
        input_event event{};
        // Copied out because the caller's buffer need not be aligned for input_event.
        std::memcpy(&event, static_cast<const char*>(buffer) + i * sizeof event, sizeof event);
        // Stamped with the machine's clock; the time field the program filled in is not used.
        device.events.push_back({event.type, event.code, event.value, machine::nowNs()});
        if (event.type == EV_KEY) {
            logLine(std::string("key ")
                        .append(std::to_string(event.code))
                        .append(" ")
                        .append(std::to_string(event.value)));
        }
    }
    finish(CallKind::UinputWrite, 0, static_cast<uint32_t>(length));
    return static_cast<ssize_t>(count * sizeof(input_event));
}

void closeUinput() {
    UinputDevice& device = state().uinput;
    // A device already removed by UI_DEV_DESTROY is skipped, so its removal is logged once.
    if (device.created) {
        device.created = false;
        device.destroyed = true;  // the module removes a device whose descriptor closes
        logLine("destroy");
    }
    device.closed = true;
}

}  // namespace kerneldoor::detail

namespace kerneldoor {

const UinputDevice& uinput() {
    return detail::state().uinput;
}

}  // namespace kerneldoor
