// SPDX-License-Identifier: MIT
#include "spidev_link.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "failure_report.h"

namespace kernelboard {

namespace {

// Drives one spidev node through ioctl calls on a single descriptor: open configures it, the
// setters change it and transfer moves bytes over it. Mode and rate are remembered only once the
// driver has accepted them. Failures to open or to set are reported here, while transfer only
// returns false and leaves errno to its caller. The buffer size comes from the module's parameter
// and needs no open node.
constexpr const char* kBufferSizePath = "/sys/module/spidev/parameters/bufsiz";
constexpr std::size_t kDriverDefaultBufferSize = 4096;

}  // namespace

bool SpidevLink::open() {
    fd_ = ::open(kSpidevPath, O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ENOENT) {
            reportSpidevMissing();
        } else if (error == EACCES) {
            reportPermissionDenied(kSpidevPath, "spi");
        } else {
            reportKernelError("opening", kSpidevPath, error);
        }
        return false;
    }
    // The chain stops at the first refusal, which its setter has already reported, so what remains
    // is to close the descriptor and make isOpen() false.
    if (!setMode(SPI_MODE_0) || !setWordBits() || !setRate(kBoardSpiRateHz)) {
        close();
        return false;
    }
    return true;
}

bool SpidevLink::setWordBits() {
    const uint8_t bits = 8;
    if (::ioctl(fd_, SPI_IOC_WR_BITS_PER_WORD, &bits) != 0) {
        reportSpiSettingRefused("8-bit words", errno);
        return false;
    }
    return true;
}

void SpidevLink::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool SpidevLink::setMode(uint8_t mode) {
    if (::ioctl(fd_, SPI_IOC_WR_MODE, &mode) != 0) {
        // Copied before snprintf, which may change errno.
        const int error = errno;
        char what[16];
        std::snprintf(what, sizeof what, "SPI mode %u", mode);
        reportSpiSettingRefused(what, error);
        return false;
    }
    mode_ = mode;
    return true;
}

bool SpidevLink::setRate(uint32_t hz) {
    if (::ioctl(fd_, SPI_IOC_WR_MAX_SPEED_HZ, &hz) != 0) {
        const int error = errno;
        char what[40];
        std::snprintf(what, sizeof what, "a clock of %u Hz", static_cast<unsigned>(hz));
        reportSpiSettingRefused(what, error);
        return false;
    }
    rateHz_ = hz;
    return true;
}

bool SpidevLink::transfer(const uint8_t* transmit, uint8_t* receive, std::size_t length) {
    spi_ioc_transfer frame{};
    frame.tx_buf = reinterpret_cast<uintptr_t>(transmit);
    frame.rx_buf = reinterpret_cast<uintptr_t>(receive);
    frame.len = static_cast<uint32_t>(length);
    frame.bits_per_word = 8;  // speed 0: the rate set on the driver
    // A message ioctl gives the number of bytes moved, so success is any result from 0 up, unlike
    // the settings, which give 0.
    return ::ioctl(fd_, SPI_IOC_MESSAGE(1), &frame) >= 0;
}

std::size_t SpidevLink::readBufferSize() {
    const int fd = ::open(kBufferSizePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return kDriverDefaultBufferSize;
    }
    char text[24];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    std::size_t size = 0;
    // Parsing stops at the first character that is no digit, so "4096" and a newline give 4096.
    // The text has no terminating zero; got bounds it.
    if (got <= 0 || std::from_chars(text, text + got, size).ec != std::errc{} || size == 0) {
        return kDriverDefaultBufferSize;
    }
    return size;
}

}  // namespace kernelboard
