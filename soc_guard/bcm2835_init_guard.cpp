// SPDX-License-Identifier: MIT
// The register build's start: bcm2835_init maps the SoC's registers through /dev/mem, and on a
// board whose SoC the library does not know it falls back to the first Pi's addresses, which
// may be RAM there. Programs link with -Wl,--wrap=bcm2835_init, so their call lands here first
// and reaches the library only on a board it can drive.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "compatible_file.h"
#include "supported_soc.h"

extern "C" int __real_bcm2835_init(void);

namespace {

// What the program prints is kept when it is ended by a signal's default action (Ctrl-C) while
// its standard output is a file or a pipe: each line is written out when it is complete.
[[maybe_unused]] const int lineBufferedOutput = std::setvbuf(stdout, nullptr, _IOLBF, 0);

// The board's name as printable text: other bytes as \xNN.
void printName(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isprint(byte) != 0) {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", byte);
        }
    }
}

// Why the SoC is not let through, after "bcm2835_init: ".
void printReason(const socguard::CompatibleList& list) {
    using socguard::CompatibleStatus;
    switch (list.status) {
        case CompatibleStatus::Read: {
            const std::string_view name = socguard::boardName(list.text);
            if (name.empty()) {
                std::fputs("a board with an empty name", stderr);
            } else {
                printName(name);
            }
            std::fputs(": a SoC the bcm2835 library cannot drive", stderr);
            return;
        }
        case CompatibleStatus::Absent:
            std::fputs("no device tree: not a Raspberry Pi", stderr);
            return;
        case CompatibleStatus::NotRegular:
            std::fprintf(stderr, "cannot tell the SoC: %s is not a regular file",
                         socguard::kCompatiblePath);
            return;
        case CompatibleStatus::TooLong:
            std::fprintf(stderr, "cannot tell the SoC: %s is longer than %zu bytes",
                         socguard::kCompatiblePath, socguard::kCompatibleLimit);
            return;
        case CompatibleStatus::Unreadable:
            std::fprintf(stderr, "cannot tell the SoC: reading %s failed: %s",
                         socguard::kCompatiblePath, std::strerror(list.error));
            return;
    }
}

// The chips of kDrivenSocs as a list in words: "A, B and C".
void printChips() {
    std::size_t left = 0;
    for (const socguard::DrivenSoc& soc : socguard::kDrivenSocs) {
        left += soc.chip.empty() ? 0 : 1;
    }
    for (const socguard::DrivenSoc& soc : socguard::kDrivenSocs) {
        if (soc.chip.empty()) {
            continue;
        }
        std::fwrite(soc.chip.data(), 1, soc.chip.size(), stderr);
        --left;
        std::fputs(left > 1 ? ", " : left == 1 ? " and " : "", stderr);
    }
}

}  // namespace

extern "C" int __wrap_bcm2835_init(void) {
    socguard::CompatibleBuffer buffer;
    const socguard::CompatibleList list =
        socguard::readCompatibleFile(socguard::kCompatiblePath, buffer);
    if (list.status == socguard::CompatibleStatus::Read && socguard::namesDrivenSoc(list.text)) {
        return __real_bcm2835_init();
    }
    std::fputs("bcm2835_init: ", stderr);
    printReason(list);
    std::fputs("; nothing mapped (the register build drives the ", stderr);
    printChips();
    std::fputs(
        ": Pi 1 to Pi 4). Use a program linked with the kernel backend, for example "
        "lcd_demo_kernel, which reaches GPIO and SPI through the kernel's drivers on every Pi.\n",
        stderr);
    return 0;
}
