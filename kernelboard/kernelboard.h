// SPDX-License-Identifier: MIT
// The bcm2835 functions of <bcm2835.h> that the device layer calls, served by the Linux kernel
// instead of the SoC's registers: every Raspberry Pi, the Pi 5 family included, without root.
//
// - bcm2835_init finds the GPIO chip of the 40-pin header by its label, requests the board's
//   lines as they are (consumer: the program's name), opens /dev/spidev0.0 with mode 0, 8-bit
//   words and 1953125 Hz, and reads spidev's buffer size. Every failure is found here, said on
//   standard error with its remedy, and gives 0 with nothing left open; bcm2835_spi_begin then
//   cannot fail and gives 1.
// - GPIO 7 to 11 belong to the kernel's SPI driver: directions and levels given to them change
//   nothing, CE0 is driven by that driver around each message. A line the board does not use is
//   not requested: its directions and writes change nothing and it reads 0 (the first such line
//   after each start is named on standard error). bcm2835_gpio_fsel takes input and output; the
//   alternate functions belong to the kernel's drivers and change nothing.
// - bcm2835_spi_transfer gathers bytes into one message, sent before a line changes direction
//   or level, before any line read, delay, bcm2835_spi_transfernb, setting change,
//   bcm2835_spi_end and bcm2835_close, and when it reaches spidev's buffer size. It returns 0:
//   the byte received for a gathered byte is not known when it returns, and is not kept.
// - bcm2835_spi_transfernb sends its bytes (after the gathered ones) as messages of at most the
//   buffer size and gives back the bytes received.
// - An LSB-first bit order is done here, by reversing the bits of each byte both ways.
// - bcm2835_spi_chipSelect and bcm2835_spi_setChipSelectPolarity change nothing: the node is
//   CE0, active low.
// - A kernel call that fails after the start (a message, a line change) says why on standard
//   error and ends the process with status 1: the panel would otherwise miss bytes unnoticed.
#pragma once

#include <bcm2835.h>
