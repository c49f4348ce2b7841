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

constexpr const char* kBufferSizePath = "/sys/module/spidev/parameters/bufsiz";
constexpr std::size_t kDriverDefaultBufferSize = 4096;

}  // namespace

lcdboard::BoardError SpidevLink::open(uint32_t startHz) {
    fd_.reset(::open(kSpidevPath, O_RDWR | O_CLOEXEC));
    if (!fd_.isOpen()) {
        const int error = errno;
        if (error == ENOENT) {
            return spidevMissing();
        }
        if (error == EACCES) {
            return permissionDenied(kSpidevPath, "spi");
        }
        return kernelError("opening", kSpidevPath, error);
    }
    // Forgets the rate of an earlier opening; otherwise setRate could take it for the new node's
    // and skip the driver.
    rateHz_ = 0;
    uint32_t set = 0;
    // Each setting is tried only if the one before succeeded, and the first failure closes the
    // node, so isOpen() is true only after all three.
    lcdboard::BoardError error = setMode(SPI_MODE_0);
    if (!error) {
        error = setWordBits();
    }
    if (!error) {
        error = setRate(startHz, set);
    }
    if (error) {
        close();
    }
    return error;
}

lcdboard::BoardError SpidevLink::setWordBits() {
    const uint8_t bits = 8;
    if (::ioctl(fd_.get(), SPI_IOC_WR_BITS_PER_WORD, &bits) != 0) {
        return spiSettingRefused("8-bit words", errno);
    }
    return {};
}

lcdboard::BoardError SpidevLink::setMode(uint8_t mode) {
    if (::ioctl(fd_.get(), SPI_IOC_WR_MODE, &mode) != 0) {
        // Saved at once, since snprintf may change errno.
        const int error = errno;
        char what[16];
        std::snprintf(what, sizeof what, "SPI mode %u", mode);
        return spiSettingRefused(what, error);
    }
    return {};
}

lcdboard::BoardError SpidevLink::setRate(uint32_t hz, uint32_t& setHz) {
    if (!isOpen()) {
        return lcdboard::BoardError::failure(ENODEV, "the SPI clock is set on an open board");
    }
    // Compared with the rate read back, not the one last asked for: if spidev holds another value,
    // the same request goes to the driver again.
    if (hz != rateHz_) {
        if (::ioctl(fd_.get(), SPI_IOC_WR_MAX_SPEED_HZ, &hz) != 0) {
            const int error = errno;
            char what[40];
            std::snprintf(what, sizeof what, "a clock of %u Hz", static_cast<unsigned>(hz));
            return spiSettingRefused(what, error);
        }
        // The rate spidev holds now, as it gives it back.
        uint32_t held = hz;
        // A failed read-back is no error; the rate asked for is then taken as held.
        if (::ioctl(fd_.get(), SPI_IOC_RD_MAX_SPEED_HZ, &held) != 0) {
            held = hz;
        }
        rateHz_ = held;
    }
    setHz = rateHz_;
    return {};
}

bool SpidevLink::transfer(const uint8_t* transmit, uint8_t* receive, std::size_t length) {
    spi_ioc_transfer frame{};
    // The message fields are 64 bits wide even in a 32-bit program, hence the step through
    // uintptr_t. A null receive becomes 0, and the driver discards what comes in.
    frame.tx_buf = reinterpret_cast<uintptr_t>(transmit);
    frame.rx_buf = reinterpret_cast<uintptr_t>(receive);
    frame.len = static_cast<uint32_t>(length);
    frame.bits_per_word = 8;  // speed 0: the rate set on the driver
    // Success returns the number of bytes transferred, so only a negative result is a failure.
    return ::ioctl(fd_.get(), SPI_IOC_MESSAGE(1), &frame) >= 0;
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
    // got is tested first, so the range never ends before it starts. The text needs no terminator:
    // "4096" and a newline parse as 4096, stopping at the newline. A size of 0 counts as
    // unreadable.
    if (got <= 0 || std::from_chars(text, text + got, size).ec != std::errc{} || size == 0) {
        return kDriverDefaultBufferSize;
    }
    return size;
}

}  // namespace kernelboard
