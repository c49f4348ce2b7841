// SPDX-License-Identifier: MIT
#include "header_chip.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "failure_report.h"

namespace kernelboard {

namespace {

// Finds the header's GPIO chip by listing /dev, opening gpiochip nodes and comparing the label the
// kernel reports with kHeaderChipLabels. The lowest-numbered match stays open in the caller's
// HeaderChip, together with its path. openHeaderChip runs that search and turns its outcome into a
// BoardError.
constexpr std::string_view kChipPrefix = "gpiochip";

// The number N of a directory entry named gpiochipN.
std::optional<unsigned> chipNumber(std::string_view name) {
    if (!name.starts_with(kChipPrefix) || name.size() == kChipPrefix.size()) {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* end = name.data() + name.size();
    const auto [last, error] = std::from_chars(name.data() + kChipPrefix.size(), end, number);
    // The whole rest of the name must be digits: gpiochip12 gives 12, while gpiochip1a stops at
    // the a and is rejected, as is a number too large for unsigned.
    if (error != std::errc{} || last != end) {
        return std::nullopt;
    }
    return number;
}

// The array reference keeps the size at 32, enough for the 13-character prefix, ten digits and the
// terminator.
void chipPath(unsigned number, char (&path)[32]) {
    std::snprintf(path, sizeof path, "/dev/gpiochip%u", number);
}

bool isHeaderLabel(std::string_view label) {
    return std::find(kHeaderChipLabels.begin(), kHeaderChipLabels.end(), label) !=
           kHeaderChipLabels.end();
}

// An open chip of the header, -1 for any other chip, kDenied when it may not be opened.
constexpr int kDenied = -2;

int openIfHeader(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES ? kDenied : -1;
    }
    gpiochip_info info{};
    // strnlen bounds the label in case it fills its field without a terminator.
    if (::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
        isHeaderLabel(std::string_view(info.label, strnlen(info.label, sizeof info.label)))) {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

// chip.fd must be -1 or a descriptor the chip owns on entry, since a match replaces and closes it
// and any other outcome closes it too.
ChipSearch searchHeaderChip(HeaderChip& chip) {
    ChipSearch search;
    const int dev = ::open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dev < 0) {
        search.outcome = ChipSearch::ListFailed;
        search.error = errno;
        return search;
    }
    std::optional<unsigned> found;
    std::optional<unsigned> denied;
    // Records are read in place as dirent64, so the buffer needs that type's alignment.
    alignas(dirent64) char entries[4096];
    ssize_t got = 0;
    while ((got = ::getdents64(dev, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            // Advancing before the checks lets continue move on to the next record.
            at += entry->d_reclen;
            const std::optional<unsigned> number = chipNumber(entry->d_name);
            // Directory order is arbitrary. If 4 and 0 both match and the listing gives 4, 10, 0,
            // then 4 is opened, 10 is skipped unopened, and 0 replaces 4.
            if (!number || (found && *found < *number)) {
                continue;
            }
            char path[sizeof chip.path];
            chipPath(*number, path);
            const int fd = openIfHeader(path);
            if (fd >= 0) {
                if (chip.fd >= 0) {
                    ::close(chip.fd);
                }
                chip.fd = fd;
                std::memcpy(chip.path, path, sizeof path);
                found = number;
            } else if (fd == kDenied) {
                denied = std::min(denied.value_or(*number), *number);
            }
        }
    }
    // Saved before close can change errno; it has meaning only when got is negative.
    const int listError = errno;
    ::close(dev);
    // A listing that fails part way outranks a chip already found, which is then closed below. A
    // denied node counts only when no chip matched.
    if (got < 0) {
        search.outcome = ChipSearch::ListFailed;
        search.error = listError;
    } else if (found) {
        search.outcome = ChipSearch::Found;
    } else if (denied) {
        search.outcome = ChipSearch::Denied;
        chipPath(*denied, search.deniedPath);
    }
    if (search.outcome != ChipSearch::Found && chip.fd >= 0) {
        ::close(chip.fd);
        chip.fd = -1;
    }
    return search;
}

lcdboard::BoardError openHeaderChip(HeaderChip& chip) {
    const ChipSearch search = searchHeaderChip(chip);
    switch (search.outcome) {
        case ChipSearch::Found:
            return {};
        case ChipSearch::ListFailed:
            return kernelError("listing the devices", "/dev", search.error);
        case ChipSearch::Denied:
            return permissionDenied(search.deniedPath, "gpio");
        case ChipSearch::NoneFound:
            break;
    }
    return noHeaderChip();
}

}  // namespace kernelboard
