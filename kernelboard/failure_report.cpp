#include "failure_report.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kernelboard {

namespace {

__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    std::fprintf(stderr, "%s: ", programName());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace

const char* programName() {
    return program_invocation_short_name;
}

void reportNoHeaderChip() {
    report(
        "no GPIO chip of the 40-pin header: none of /dev/gpiochip* is labelled pinctrl-bcm2835 "
        "(Pi 1-3, Zero), pinctrl-bcm2711 (Pi 4, 400, CM4) or pinctrl-rp1 (Pi 5, 500, CM5); "
        "this program needs a Raspberry Pi");
}

void reportPermissionDenied(const char* path, const char* group) {
    report(
        "permission denied on %s: the user must be in the group %s; add it with "
        "'sudo usermod -aG gpio,spi $USER', then log in again",
        path, group);
}

void reportLineBusy(unsigned line, const char* consumer) {
    report("GPIO %u is busy: it is held by \"%s\"; stop that program or driver, then start again",
           line, consumer);
}

void reportSpidevMissing() {
    report(
        "%s is missing: SPI is off; turn it on with dtparam=spi=on in /boot/firmware/config.txt, "
        "then reboot",
        kSpidevPath);
}

void reportSpiSettingRefused(const char* what, int error) {
    report(
        "%s refuses %s (%s): SPI0 must be run by the kernel's own SPI driver "
        "(dtparam=spi=on) with no other device claiming it",
        kSpidevPath, what, std::strerror(error));
}

void reportSpiBufferTooSmall(std::size_t bufferSize, std::size_t least) {
    report(
        "spidev's buffer size of %zu bytes is below the %zu bytes a transfer takes there; set "
        "spidev.bufsiz=4096 on the kernel's command line (/boot/firmware/cmdline.txt), then reboot",
        bufferSize, least);
}

void reportKernelError(const char* what, const char* path, int error) {
    report("%s on %s failed: %s", what, path, std::strerror(error));
}

}  // namespace kernelboard
