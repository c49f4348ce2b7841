// SPDX-License-Identifier: MIT
#include "dev_hardware_SPI.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Keeps one SPI device node open and exchanges bytes through it; hardware_SPI records the settings
// and tr is the request reused for each transfer. A begin call comes first: it opens the node and
// sets mode, rate and delay, which the setters can change later. The mode setters compute new
// flags from the recorded ones and pass them to WriteModeFlags, while a transfer fills in only
// tr's length and buffers. Both records are shared by all calls without a lock, so calls must not
// overlap.
SpidevPort hardware_SPI;
// Starts all zero as a global; this code leaves fields such as cs_change untouched.
struct spi_ioc_transfer tr;

namespace {

// Word size in bits: what is asked for at each opening, then the driver's answer.
uint8_t bits = 8;
// deviceFd alone cannot say this: it is 0 at program start, and 0 may be a real node.
bool deviceOpen = false;

constexpr uint32_t kDefaultSpeedHz = 20000000;

constexpr uint16_t Flag(unsigned long bit) {
    return static_cast<uint16_t>(bit);
}

void OpenDevice(const char* path) {
    hardware_SPI.deviceFd = open(path, O_RDWR);
    if (hardware_SPI.deviceFd < 0) {
        perror("Failed to open SPI device.\n");
        exit(1);
    }
    deviceOpen = true;
}

// Asks for the word size and keeps what the driver reports; both results are ignored.
void NegotiateWordSize() {
    ioctl(hardware_SPI.deviceFd, SPI_IOC_WR_BITS_PER_WORD, &bits);
    ioctl(hardware_SPI.deviceFd, SPI_IOC_RD_BITS_PER_WORD, &bits);
}

// Sends the low byte of the new flags. After a refusal the record keeps the flags the device
// still has, so later mode writes do not repeat the refused one.
int WriteModeFlags(uint16_t flags) {
    if (!deviceOpen) {
        return -1;
    }
    const uint16_t previous = hardware_SPI.modeFlags;
    hardware_SPI.modeFlags = flags;
    // SPI_IOC_WR_MODE takes one byte, and the flags set in this code all fit in it.
    uint8_t mode = static_cast<uint8_t>(flags & 0xFF);
    if (ioctl(hardware_SPI.deviceFd, SPI_IOC_WR_MODE, &mode) == -1) {
        hardware_SPI.modeFlags = previous;
        return -1;
    }
    return 1;
}

// Changes one flag and keeps the rest: setting SPI_NO_CS (0x40) in 0x04 gives 0x44, and clearing
// SPI_CS_HIGH (0x04) from that gives 0x40.
uint16_t WithFlag(uint16_t flags, unsigned long flag, bool set) {
    return static_cast<uint16_t>(set ? flags | Flag(flag) : flags & ~Flag(flag));
}

// The ioctl returns the number of bytes transferred, or -1, which is why callers test for more
// than 0.
int IssueTransfer(const void* transmit, void* receive, uint32_t length) {
    tr.len = length;
    tr.tx_buf = reinterpret_cast<uintptr_t>(transmit);
    tr.rx_buf = reinterpret_cast<uintptr_t>(receive);
    return ioctl(hardware_SPI.deviceFd, SPI_IOC_MESSAGE(1), &tr);
}

}  // namespace

void DEV_HARDWARE_SPI_begin(const char* path) {
    OpenDevice(path);
    hardware_SPI.modeFlags = 0;
    NegotiateWordSize();
    tr.bits_per_word = bits;
    // Each of the three mode setters sends the whole flag byte: 0x00, 0x00, then 0x08 for least
    // significant bit first. Their results are dropped, so a refused flag does not stop the setup.
    DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_0);
    DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_LOW);
    DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_LSB_FIRST);
    DEV_HARDWARE_SPI_setSpeed(kDefaultSpeedHz);
    DEV_HARDWARE_SPI_SetDataInterval(0);
}

// Unlike begin, sets no bit order: the cleared flags mean most significant bit first.
void DEV_HARDWARE_SPI_beginSet(const char* path, SpidevClockMode mode, uint32_t speed) {
    hardware_SPI.modeFlags = 0;
    OpenDevice(path);
    NegotiateWordSize();
    DEV_HARDWARE_SPI_Mode(mode);
    DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_LOW);
    DEV_HARDWARE_SPI_setSpeed(speed);
    DEV_HARDWARE_SPI_SetDataInterval(0);
}

void DEV_HARDWARE_SPI_end() {
    if (!deviceOpen) {
        return;
    }
    // Cleared before closing, so the port counts as closed even when close reports an error; Linux
    // has normally released the descriptor by then.
    deviceOpen = false;
    hardware_SPI.modeFlags = 0;
    if (close(hardware_SPI.deviceFd) != 0) {
        perror("Failed to close SPI device.\n");
    }
}

int DEV_HARDWARE_SPI_setSpeed(uint32_t speed) {
    if (!deviceOpen) {
        return -1;
    }
    const uint32_t previous = hardware_SPI.speedHz;
    hardware_SPI.speedHz = speed;
    uint32_t confirmed = 0;
    if (ioctl(hardware_SPI.deviceFd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) == -1 ||
        ioctl(hardware_SPI.deviceFd, SPI_IOC_RD_MAX_SPEED_HZ, &confirmed) == -1) {
        hardware_SPI.speedHz = previous;
        return -1;
    }
    // The rate read back is kept, not the one asked for. tr changes only here, so after a failure
    // it still carries the former rate.
    hardware_SPI.speedHz = confirmed;
    tr.speed_hz = confirmed;
    return 1;
}

int DEV_HARDWARE_SPI_Mode(SpidevClockMode mode) {
    // 0xfc clears the two clock bits and keeps the other low flags: 0x45 with mode 2 becomes 0x44,
    // then 0x46.
    return WriteModeFlags(static_cast<uint16_t>((hardware_SPI.modeFlags & 0xfc) | mode));
}

int DEV_HARDWARE_SPI_CSEN(int off) {
    return WriteModeFlags(WithFlag(hardware_SPI.modeFlags, SPI_NO_CS, off == 1));
}

int DEV_HARDWARE_SPI_ChipSelect(SpidevCsMode cs) {
    uint16_t flags = hardware_SPI.modeFlags;
    if (cs == SPIDEV_CS_ACTIVE_LOW || cs == SPIDEV_CS_ACTIVE_HIGH) {
        // Choosing a polarity also brings chip select back after SPIDEV_CS_NONE, which itself
        // leaves the polarity alone: 0x04 becomes 0x44 with none, then 0x00 with active low.
        flags = WithFlag(flags, SPI_CS_HIGH, cs == SPIDEV_CS_ACTIVE_HIGH);
        flags = WithFlag(flags, SPI_NO_CS, false);
    } else if (cs == SPIDEV_CS_NONE) {
        flags = WithFlag(flags, SPI_NO_CS, true);
    }
    return WriteModeFlags(flags);
}

int DEV_HARDWARE_SPI_SetBitOrder(SpidevBitOrder order) {
    uint16_t flags = hardware_SPI.modeFlags;
    if (order == SPIDEV_LSB_FIRST || order == SPIDEV_MSB_FIRST) {
        flags = WithFlag(flags, SPI_LSB_FIRST, order == SPIDEV_LSB_FIRST);
    }
    // An unlisted order still sends the current flags again, so the result tells whether that
    // write succeeded.
    return WriteModeFlags(flags);
}

int DEV_HARDWARE_SPI_SetBusMode(SpidevBusMode mode) {
    uint16_t flags = hardware_SPI.modeFlags;
    if (mode == SPIDEV_3WIRE || mode == SPIDEV_4WIRE) {
        flags = WithFlag(flags, SPI_3WIRE, mode == SPIDEV_3WIRE);
    }
    return WriteModeFlags(flags);
}

// Only the records change and no request is sent, so this works without an open node; a later
// begin sets the delay back to 0.
void DEV_HARDWARE_SPI_SetDataInterval(uint16_t us) {
    hardware_SPI.dataIntervalUs = us;
    tr.delay_usecs = us;
}

uint8_t DEV_HARDWARE_SPI_TransferByte(uint8_t value) {
    if (!deviceOpen) {
        return 0;
    }
    const uint8_t sent = value;
    uint8_t received = 0;
    return IssueTransfer(&sent, &received, 1) > 0 ? received : 0;
}

// A length above spidev's bufsiz limit is refused by the driver and gives -1, so the caller has to
// split longer data.
int DEV_HARDWARE_SPI_Transfer(uint8_t* buffer, uint32_t length) {
    if (!deviceOpen) {
        return -1;
    }
    return IssueTransfer(buffer, buffer, length) > 0 ? 1 : -1;
}
