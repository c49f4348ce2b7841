// SPDX-License-Identifier: MIT
// SPI through the Linux spidev driver: one device node at a time, opened by path, set up and
// used through spidev ioctl requests. The whole state is the two records below.
#pragma once

#include <linux/spi/spidev.h>

#include <cstdint>

struct SpidevPort {
    uint32_t speedHz;         // clock rate as the driver last confirmed it
    uint16_t modeFlags;       // spidev mode flags; the low byte is what is sent
    uint16_t dataIntervalUs;  // delay after each transfer
    int deviceFd;             // descriptor of the open node
};

extern SpidevPort hardware_SPI;
extern struct spi_ioc_transfer tr;  // the record every transfer hands to the driver

// Each argument type is passed as a full int; values outside the lists are allowed where the
// setter says what they do.
enum SpidevClockMode : int {  // bit 0 selects SPI_CPHA, bit 1 SPI_CPOL
    SPIDEV_MODE_0 = 0,
    SPIDEV_MODE_1 = 1,
    SPIDEV_MODE_2 = 2,
    SPIDEV_MODE_3 = 3,
};
enum SpidevCsMode : int {  // other values leave the chip-select flags as they are
    SPIDEV_CS_ACTIVE_LOW = 0,
    SPIDEV_CS_ACTIVE_HIGH = 1,
    SPIDEV_CS_NONE = 3,
};
enum SpidevBitOrder : int {  // other values leave the bit order as it is
    SPIDEV_LSB_FIRST = 0,
    SPIDEV_MSB_FIRST = 1,
};
enum SpidevBusMode : int {  // other values leave the wiring as it is
    SPIDEV_3WIRE = 0,
    SPIDEV_4WIRE = 1,
};

// Open the node read-write or end the process with status 1 after a message on standard
// error. begin sets mode 0, chip select active low, least significant bit first, 20 MHz and no
// delay; beginSet sets the given mode and rate, chip select active low and no delay.
void DEV_HARDWARE_SPI_begin(const char* path);
void DEV_HARDWARE_SPI_beginSet(const char* path, SpidevClockMode mode, uint32_t speed);
void DEV_HARDWARE_SPI_end();

// Setters and transfers return 1 on success and -1 on failure, also when no node is open.
// A setter whose request fails leaves the record as it was.
int DEV_HARDWARE_SPI_setSpeed(uint32_t speed);
int DEV_HARDWARE_SPI_Mode(SpidevClockMode mode);
int DEV_HARDWARE_SPI_CSEN(int off);  // 1 turns chip select off, any other value on
int DEV_HARDWARE_SPI_ChipSelect(SpidevCsMode cs);
int DEV_HARDWARE_SPI_SetBitOrder(SpidevBitOrder order);
int DEV_HARDWARE_SPI_SetBusMode(SpidevBusMode mode);
void DEV_HARDWARE_SPI_SetDataInterval(uint16_t us);  // applies from the next transfer on

// One byte out and one in; 0 when the transfer fails or no node is open.
uint8_t DEV_HARDWARE_SPI_TransferByte(uint8_t value);
// Full duplex in place: the received bytes replace the sent ones. A transfer of 0 bytes fails.
int DEV_HARDWARE_SPI_Transfer(uint8_t* buffer, uint32_t length);
