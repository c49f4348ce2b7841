// The bcm2835 library functions the device layer calls, served by the simulated board. The
// installed header declares them, so the signatures are those of the real library.
#include <bcm2835.h>

#include "simulated_board.h"

using boardsim::theBoard;

int bcm2835_init(void) {
    return theBoard().init();
}

int bcm2835_close(void) {
    return theBoard().close();
}

void bcm2835_gpio_fsel(uint8_t pin, uint8_t mode) {
    theBoard().gpioFsel(pin, mode);
}

void bcm2835_gpio_write(uint8_t pin, uint8_t on) {
    theBoard().gpioWrite(pin, on);
}

uint8_t bcm2835_gpio_lev(uint8_t pin) {
    return theBoard().gpioLev(pin);
}

void bcm2835_delay(unsigned int millis) {
    theBoard().delayMs(millis);
}

int bcm2835_spi_begin(void) {
    return theBoard().spiBegin();
}

void bcm2835_spi_end(void) {
    theBoard().spiEnd();
}

void bcm2835_spi_setBitOrder(uint8_t order) {
    theBoard().spiSetBitOrder(order);
}

void bcm2835_spi_setDataMode(uint8_t mode) {
    theBoard().spiSetDataMode(mode);
}

void bcm2835_spi_setClockDivider(uint16_t divider) {
    theBoard().spiSetClockDivider(divider);
}

void bcm2835_spi_chipSelect(uint8_t cs) {
    theBoard().spiChipSelect(cs);
}

void bcm2835_spi_setChipSelectPolarity(uint8_t cs, uint8_t active) {
    theBoard().spiSetChipSelectPolarity(cs, active);
}

uint8_t bcm2835_spi_transfer(uint8_t value) {
    return theBoard().spiTransfer(value);
}

void bcm2835_spi_transfernb(char* tbuf, char* rbuf, uint32_t len) {
    theBoard().spiTransfernb(tbuf, rbuf, len);
}
