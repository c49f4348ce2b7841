// SPDX-License-Identifier: MIT
#include "uinput_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace lcdkeys {

namespace {

// Makes a virtual keyboard through the uinput node and writes key events into it. create() opens
// the node, declares the event types and keys, describes the device and only then has the kernel
// make it; send() needs that descriptor still open, and destroy() ends both. fd_ is -1 before
// create(), after its failure and after destroy(). Failures go to standard error, and one in
// opening the node brings advice chosen by its errno.
void reportOpenFailure(int error) {
    const char* program = program_invocation_short_name;
    if (error == ENOENT || error == ENODEV) {
        std::fprintf(stderr,
                     "%s: %s is missing: load the uinput module with 'sudo modprobe uinput' "
                     "(and name it in /etc/modules to load it at each boot)\n",
                     program, kUinputPath);
    } else if (error == EACCES || error == EPERM) {
        std::fprintf(stderr,
                     "%s: permission denied on %s: the user must be in the group input, which "
                     "the package's udev rule gives the node; add it with "
                     "'sudo usermod -aG input $USER', then log in again\n",
                     program, kUinputPath);
    } else {
        std::fprintf(stderr, "%s: opening %s failed: %s\n", program, kUinputPath,
                     std::strerror(error));
    }
}

}  // namespace

bool UinputKeyboard::create(const KeyMap& map) {
    fd_ = ::open(kUinputPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        reportOpenFailure(errno);
        return false;
    }
    bool done = ::ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ::ioctl(fd_, UI_SET_EVBIT, EV_REP) == 0;
    for (uint16_t code : map) {
        // Keys are declared before UI_DEV_CREATE because the kernel drops events of codes a device
        // has not announced. Once a call fails, done skips the later ones, so errno still belongs
        // to that failure when it is printed.
        done = done && ::ioctl(fd_, UI_SET_KEYBIT, static_cast<int>(code)) == 0;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.version = 1;
    // The struct is zeroed and the copy stops one byte short of the field, so the name ends in a
    // NUL at any length.
    std::strncpy(setup.name, kDeviceName, sizeof setup.name - 1);
    done = done && ::ioctl(fd_, UI_DEV_SETUP, &setup) == 0 && ::ioctl(fd_, UI_DEV_CREATE) == 0;
    if (!done) {
        std::fprintf(stderr, "%s: making the input device on %s failed: %s\n",
                     program_invocation_short_name, kUinputPath, std::strerror(errno));
        ::close(fd_);
        // Keeps a later destroy() from acting on a descriptor number that is already closed.
        fd_ = -1;
    }
    return done;
}

bool UinputKeyboard::send(uint16_t code, bool pressed) {
    input_event events[2]{};
    events[0].type = EV_KEY;
    events[0].code = code;
    events[0].value = pressed ? 1 : 0;
    // Readers treat the key change as complete only when this report arrives, so both events go
    // out in a single write.
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    if (::write(fd_, events, sizeof events) != static_cast<ssize_t>(sizeof events)) {
        std::fprintf(stderr, "%s: writing to %s failed: %s\n", program_invocation_short_name,
                     kUinputPath, std::strerror(errno));
        return false;
    }
    return true;
}

void UinputKeyboard::destroy() {
    // Makes a second call, or one after a failed create(), do nothing.
    if (fd_ >= 0) {
        ::ioctl(fd_, UI_DEV_DESTROY);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace lcdkeys
