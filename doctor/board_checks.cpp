// SPDX-License-Identifier: MIT
// The board and its SoC from the device tree, the kernel's version, and what the register build
// needs besides: /dev/mem and root.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "checks.h"
#include "supported_soc.h"

namespace doctor {

namespace {

constexpr const char* kModelPath = "/sys/firmware/devicetree/base/model";

// The SoC's name from the compatible list: the part after "brcm," of its last brcm entry.
std::string_view socName(std::string_view compatible) {
    // The list is a run of strings, each ended by a NUL. "raspberrypi,4-model-b", then
    // "brcm,bcm2711" gives "bcm2711"; a list without a brcm entry gives an empty view. The result
    // points into the caller's text and lives no longer than it.
    std::string_view soc;
    while (!compatible.empty()) {
        const std::size_t end = compatible.find('\0');
        const std::string_view entry = compatible.substr(0, end);
        if (entry.starts_with("brcm,")) {
            // 5 is the length of "brcm,". A later brcm entry overwrites an earlier one, so the
            // last one wins.
            soc = entry.substr(5);
        }
        // Without a NUL the rest has to be emptied explicitly: npos + 1 wraps to 0, and substr(0)
        // would give the same text again without end. After a final NUL, end + 1 equals the size,
        // which substr accepts and answers with an empty view.
        compatible =
            end == std::string_view::npos ? std::string_view{} : compatible.substr(end + 1);
    }
    return soc;
}

// Device tree strings end with a NUL and /proc texts with a newline; either would otherwise land
// in the middle of a printed sentence.
std::string_view withoutEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The precision of "%.*s" has to be an int, and the views need it because they are not
// NUL-terminated.
int length(std::string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace

void checkBoard(const Facts& facts, Report& report) {
    // Static storage, so the views name and soc below stay valid to the end; calls share these
    // buffers, so two threads must not run this check at once.
    static TextFile model;
    static TextFile compatible;
    readText(kModelPath, model);
    readText(socguard::kCompatiblePath, compatible);
    // One of the two files is enough to go on; only when both are missing is there no device tree
    // to judge by.
    if (!model.ok && !compatible.ok) {
        report.add(facts.build == Build::Register ? Verdict::Fault : Verdict::Warning, "board",
                   "run lcd-doctor on the Raspberry Pi that carries the board",
                   "no device tree (%s is missing): this is not a Raspberry Pi", kModelPath);
        return;
    }
    const std::string_view name = withoutEnd(model.ok ? model.text() : "a board");
    const std::string_view soc = socName(compatible.text());
    const std::string_view shownSoc = soc.empty() ? std::string_view("SoC unknown") : soc;
    // Decided on the whole compatible list, not on the name in soc, which serves only for the
    // message.
    const bool driven = socguard::namesDrivenSoc(compatible.text());
    if (facts.build == Build::Register) {
        if (driven) {
            report.add(Verdict::Ok, "board", "",
                       "%.*s (%.*s): the bcm2835 library of lcd-demo drives this SoC", length(name),
                       name.data(), length(shownSoc), shownSoc.data());
        } else {
            report.add(Verdict::Fault, "board",
                       "use the kernel build, lcd-demo-kernel, which drives every Pi "
                       "(check it with lcd-doctor)",
                       "%.*s (%.*s): the bcm2835 library of lcd-demo does not drive this SoC "
                       "(only the Pi 1 to 4), and lcd-demo refuses to start",
                       length(name), name.data(), length(shownSoc), shownSoc.data());
        }
        return;
    }
    // The kernel build gets Ok whatever the SoC is; driven only chooses the end of the sentence
    // about the other program.
    report.add(Verdict::Ok, "board", "", "%.*s (%.*s): lcd-demo-kernel drives it%s", length(name),
               name.data(), length(shownSoc), shownSoc.data(),
               driven ? ", and so does lcd-demo (as root, with SPI off)"
                      : "; lcd-demo does not (its bcm2835 library drives only the Pi 1 to 4)");
}

void checkKernel(const Facts& /*facts*/, Report& report) {
    static TextFile release;
    readText("/proc/sys/kernel/osrelease", release);
    const std::string_view text = withoutEnd(release.text());
    unsigned major = 0;
    unsigned minor = 0;
    // A version that cannot be read or parsed is a warning, not a fault, since it proves nothing
    // about the kernel. The parts are compared as numbers: 5.4 fails because 4 < 10, while 5.10
    // and 6.1 pass.
    if (!release.ok || !kernelVersion(text, major, minor)) {
        report.add(Verdict::Warning, "kernel", "check with 'uname -r' that it is 5.10 or later",
                   "the kernel's version cannot be read from /proc/sys/kernel/osrelease");
    } else if (major < 5 || (major == 5 && minor < 10)) {
        report.add(Verdict::Fault, "kernel",
                   "update to a current Raspberry Pi OS ('sudo apt full-upgrade'), then reboot",
                   "Linux %.*s: the GPIO character device v2 that lcd-demo-kernel uses needs "
                   "5.10 or later",
                   length(text), text.data());
    } else {
        report.add(Verdict::Ok, "kernel", "",
                   "Linux %.*s: has the GPIO character device v2 (5.10 or later)", length(text),
                   text.data());
    }
}

// Adds two entries, one for /dev/mem and one for root, so that a run without root still tells
// whether the device node exists.
void checkRegisterAccess(const Facts& facts, Report& report) {
    const NodeStatus mem = nodeStatus("/dev/mem");
    if (!mem.exists) {
        report.add(Verdict::Fault, "/dev/mem",
                   "use the kernel build, lcd-demo-kernel, which needs no /dev/mem",
                   "/dev/mem is missing: the register build cannot map the SoC's registers");
    } else if (facts.root) {
        // Only opened, never mapped: that shows whether the kernel lets root in.
        const int fd = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
        // Kept at once, since later calls may change errno before the message is made.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            report.add(Verdict::Ok, "/dev/mem", "", "/dev/mem opens for root");
        } else {
            report.add(Verdict::Fault, "/dev/mem",
                       "use the kernel build, lcd-demo-kernel, which needs no /dev/mem",
                       "/dev/mem does not open even for root (%s)", std::strerror(error));
        }
    } else {
        // Without root only the node's presence is reported: a refused open would show the missing
        // rights, not whether the kernel lets root in.
        report.add(Verdict::Ok, "/dev/mem", "", "/dev/mem is there");
    }
    if (facts.root) {
        report.add(Verdict::Ok, "root", "", "running as root, as lcd-demo must");
    } else {
        // Only a warning, because starting again with sudo cures it.
        report.add(Verdict::Warning, "root",
                   "start lcd-demo with sudo; 'sudo lcd-doctor --register' also checks that "
                   "/dev/mem opens",
                   "not running as root: lcd-demo maps /dev/mem and needs root");
    }
}

}  // namespace doctor
