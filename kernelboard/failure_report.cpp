// SPDX-License-Identifier: MIT
#include "failure_report.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kernelboard {

namespace {

// Prints each failure as a single line on standard error. The public functions pick the wording
// and hand it to this one, which puts the program's name in front and the newline behind, so their
// formats carry neither. No function here reads errno: callers save it and pass it in, since other
// calls may change it before the report. The format attribute lets the compiler check the
// arguments against each format string.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    std::fprintf(stderr, "%s: ", programName());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace

// The C library's short form of argv[0], without directories. BoardLineRequest::request also gives
// it to the kernel as the consumer.
const char* programName() {
    return program_invocation_short_name;
}

void reportNoHeaderChip() {
    report("no GPIO chip of the 40-pin header: %s; this program needs a Raspberry Pi",
           kNoHeaderChipCause);
}

void reportPermissionDenied(const char* path, const char* group) {
    report("permission denied on %s: the user must be in the group %s; add it with %s", path, group,
           kGroupsRemedy);
}

void reportLineBusy(unsigned line, const char* consumer) {
    report("GPIO %u is busy: it is held by \"%s\"; %s", line, consumer, kLineBusyRemedy);
}

void reportSpidevMissing() {
    report("%s is missing: SPI is off; %s", kSpidevPath, kSpiOnRemedy);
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
