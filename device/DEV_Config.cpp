// SPDX-License-Identifier: MIT
#include "DEV_Config.h"

#include <bcm2835.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "spi_clock.h"

namespace {

constexpr std::array<uint16_t, 4> kOutputPins = {PIN_PANEL_CS, PIN_PANEL_RESET, PIN_PANEL_DC,
                                                 PIN_BACKLIGHT};
constexpr std::array<uint16_t, 8> kInputPins = {PIN_JOY_UP,    PIN_JOY_DOWN,  PIN_JOY_LEFT,
                                                PIN_JOY_RIGHT, PIN_JOY_PRESS, PIN_KEY1,
                                                PIN_KEY2,      PIN_KEY3};

// SCLK is the core clock divided by this: 1.953125 MHz where the core clock runs at 250 MHz;
// the core clock, and so the SPI clock, differs by model.
constexpr uint16_t kSpiClockDivider = 128;

// The library takes 8-bit pin numbers.
constexpr uint8_t libraryPin(uint16_t pin) {
    return static_cast<uint8_t>(pin & 0xFF);
}

// Received bytes of DEV_SPI_Write_nByte are discarded; this is where they land. It holds a whole
// frame of the panel (32,768 bytes) and more, so that a frame goes out as one transfer; a longer
// write goes out as consecutive frames of this size.
std::array<char, 65536> spiScratch;

// The model string of the device tree's root node; empty when there is none (a PC).
constexpr const char* kModelPath = "/sys/firmware/devicetree/base/model";

}  // namespace

uint32_t DEV_SPI_CoreClockHz() {
    std::array<char, 128> model{};
    const int fd = ::open(kModelPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return spi_clock::kDefaultCoreHz;
    }
    const ssize_t length = ::read(fd, model.data(), model.size());
    ::close(fd);
    return spi_clock::coreHzForModel(
        std::string_view(model.data(), length > 0 ? static_cast<std::size_t>(length) : 0));
}

void DEV_GPIO_Mode(uint16_t pin, uint16_t mode) {
    bcm2835_gpio_fsel(libraryPin(pin), mode == 0 ? BCM2835_GPIO_FSEL_INPT : BCM2835_GPIO_FSEL_OUTP);
}

void DEV_Digital_Write(uint16_t pin, uint8_t value) {
    bcm2835_gpio_write(libraryPin(pin), value);
}

uint8_t DEV_Digital_Read(uint16_t pin) {
    return bcm2835_gpio_lev(libraryPin(pin));
}

void DEV_Delay_ms(uint32_t ms) {
    bcm2835_delay(ms);
}

uint32_t DEV_SPI_SetClockHz(uint32_t hz) {
    const uint32_t coreHz = DEV_SPI_CoreClockHz();
    const uint16_t divider = spi_clock::dividerFor(hz, coreHz);
    bcm2835_spi_setClockDivider(divider);
    return spi_clock::rateAt(divider, coreHz);
}

void DEV_SPI_WriteByte(uint8_t value) {
    bcm2835_spi_transfer(value);
}

void DEV_SPI_Write_nByte(const uint8_t* buffer, uint32_t length) {
    // The library only reads the transmit buffer.
    char* transmit = const_cast<char*>(reinterpret_cast<const char*>(buffer));
    while (length > 0) {
        const uint32_t frame = std::min<uint32_t>(length, static_cast<uint32_t>(spiScratch.size()));
        bcm2835_spi_transfernb(transmit, spiScratch.data(), frame);
        transmit += frame;
        length -= frame;
    }
}

void DEV_GPIO_Init() {
    for (uint16_t pin : kOutputPins) {
        DEV_GPIO_Mode(pin, 1);
    }
    for (uint16_t pin : kInputPins) {
        DEV_GPIO_Mode(pin, 0);
    }
    DEV_Digital_Write(PIN_PANEL_CS, 1);
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
}

int DEV_ModuleInit() {
    if (bcm2835_init() == 0) {
        std::puts("bcm2835 init failed  !!! \r");
        return 1;
    }
    std::puts("bcm2835 init success !!! \r");
    DEV_GPIO_Init();
    if (bcm2835_spi_begin() == 0) {
        // Without root rights only the GPIO block is mapped; the SPI registers are not there.
        std::puts("bcm2835 spi begin failed, run as root (sudo)  !!! \r");
        return 1;
    }
    bcm2835_spi_setBitOrder(BCM2835_SPI_BIT_ORDER_MSBFIRST);
    bcm2835_spi_setDataMode(BCM2835_SPI_MODE0);
    bcm2835_spi_setClockDivider(kSpiClockDivider);
    bcm2835_spi_chipSelect(BCM2835_SPI_CS0);
    bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, LOW);
    return 0;
}

void DEV_ModuleExit() {
    bcm2835_spi_end();
    bcm2835_close();
}
