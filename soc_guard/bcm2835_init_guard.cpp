// The register build's start: bcm2835_init maps the SoC's registers through /dev/mem, and on a
// board whose SoC the library does not know it falls back to the first Pi's addresses, which
// may be RAM there. Programs link with -Wl,--wrap=bcm2835_init, so their call lands here first
// and reaches the library only on a board it can drive.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "supported_soc.h"

extern "C" int __real_bcm2835_init(void);

namespace {

// The device tree's root compatible list; false when there is none (not a device-tree board).
bool readCompatible(std::array<char, 1024>& buffer, std::string_view& compatible) {
    const int fd = ::open(soc_guard::kCompatiblePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t length = 0;
    while (length < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - length);
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    compatible = std::string_view(buffer.data(), length);
    return true;
}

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

}  // namespace

extern "C" int __wrap_bcm2835_init(void) {
    std::array<char, 1024> buffer{};
    std::string_view compatible;
    const bool deviceTree = readCompatible(buffer, compatible);
    if (deviceTree && soc_guard::namesDrivenSoc(compatible)) {
        return __real_bcm2835_init();
    }
    std::fputs("bcm2835_init: ", stderr);
    if (deviceTree) {
        printName(soc_guard::boardName(compatible));
        std::fputs(": a SoC the bcm2835 library cannot drive", stderr);
    } else {
        std::fputs("no device tree: not a Raspberry Pi", stderr);
    }
    std::fputs(
        "; nothing mapped (the register build drives the BCM2835, BCM2836, BCM2837 and BCM2711: "
        "Pi 1 to Pi 4). Use lcd_demo_kernel, which reaches GPIO and SPI through the kernel's "
        "drivers on every Pi.\n",
        stderr);
    return 0;
}
