// SPDX-License-Identifier: MIT
#include "failure_report.h"

#include <errno.h>

#include <cstring>

namespace kernelboard {

// Builds the errors the backend hands back, each pairing an errno number with a printf-style text
// that names the cause. Conditions with a known remedy get a fixed code such as ENODEV or EBUSY,
// while spiSettingRefused and kernelError keep the number the caller passes and add strerror's
// wording for it. The name returned here is glibc's global string, which request copies, cut to
// fit, into the consumer field.
const char* programName() {
    return program_invocation_short_name;
}

BoardError noHeaderChip() {
    return BoardError::failure(
        ENODEV, "no GPIO chip of the 40-pin header: %s; this program needs a Raspberry Pi",
        kNoHeaderChipCause);
}

BoardError permissionDenied(const char* path, const char* group) {
    return BoardError::failure(EACCES,
                               "permission denied on %s: the user must be in the group %s; add "
                               "it with %s",
                               path, group, kGroupsRemedy);
}

// line is the chip's line offset, not an index into kBoardWiring: holderOf passes info.offset.
BoardError lineBusy(unsigned line, const char* consumer) {
    return BoardError::failure(EBUSY, "GPIO %u is busy: it is held by \"%s\"; %s", line, consumer,
                               kLineBusyRemedy);
}

BoardError spidevMissing() {
    return BoardError::failure(ENOENT, "%s is missing: SPI is off; %s", kSpidevPath, kSpiOnRemedy);
}

BoardError spiSettingRefused(const char* what, int error) {
    return BoardError::failure(error,
                               "%s refuses %s (%s): SPI0 must be run by the kernel's own SPI "
                               "driver (dtparam=spi=on) with no other device claiming it",
                               kSpidevPath, what, std::strerror(error));
}

BoardError spiBufferTooSmall(std::size_t bufferSize, std::size_t least) {
    return BoardError::failure(
        EMSGSIZE,
        "spidev's buffer size of %zu bytes is below the %zu bytes a transfer takes there; set "
        "spidev.bufsiz=4096 on the kernel's command line (/boot/firmware/cmdline.txt), then reboot",
        bufferSize, least);
}

// The number is a parameter because calls made after the failure can overwrite errno. watchEdges
// also uses this to reword an earlier error under the same code.
BoardError kernelError(const char* what, const char* path, int error) {
    return BoardError::failure(error, "%s on %s failed: %s", what, path, std::strerror(error));
}

}  // namespace kernelboard
