// SPDX-License-Identifier: MIT
#include "register_backend.h"

#include <bcm2835.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "board_wiring.h"
#include "spi_clock.h"

namespace lcdboard {

namespace {

// The library takes 8-bit pin numbers.
constexpr uint8_t libraryPin(uint16_t pin) {
    // The mask keeps the low byte, so pin 25 stays 25 while 256 would become 0; callers must pass
    // pins below 256.
    return static_cast<uint8_t>(pin & 0xFF);
}

// The outputs in the order the start sets them, then the inputs.
constexpr std::array<uint16_t, 4> kStartOutputs = {kPanelCsGpio, kPanelResetGpio, kPanelDcGpio,
                                                   kBacklightGpio};

// Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2,000,000,005.
uint64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

RegisterLibrary machineRegisterLibrary() {
    return {checkRegisterSoc, monotonicNs, spi_clock::coreHzOfThisMachine};
}

BoardError RegisterBackend::open(BoardLines lines) {
    if (lines == BoardLines::InputsOnly) {
        return BoardError::failure(ENOTSUP,
                                   "the register backend has no edge events to open the inputs "
                                   "alone for; open every line, or use the kernel backend");
    }
    // Asked before bcm2835_init, because that call is what maps the registers; a refusal leaves
    // nothing to undo.
    if (library_.checkSoc != nullptr) {
        if (BoardError refused = library_.checkSoc()) {
            return refused;
        }
    }
    if (bcm2835_init() == 0) {
        return BoardError::failure(EACCES,
                                   "the bcm2835 library could not map the SoC's registers "
                                   "(it said why); it needs root rights (sudo)")
            .alreadyTold();
    }
    // Set before SPI is started, so when bcm2835_spi_begin fails isOpen() is already true and the
    // mapping stays held until close().
    open_ = true;
    // The level of the data/command line is not known yet. AsIs equals neither Data nor Command,
    // so the first write that names one of them sets the line.
    dataCommand_ = DataCommand::AsIs;
    for (const uint16_t pin : kStartOutputs) {
        bcm2835_gpio_fsel(libraryPin(pin), BCM2835_GPIO_FSEL_OUTP);
    }
    for (std::size_t i = kFirstInputLine; i < kFirstSpiLine; ++i) {
        bcm2835_gpio_fsel(libraryPin(kBoardWiring[i].gpio), BCM2835_GPIO_FSEL_INPT);
    }
    // Chip select is active low, so high leaves the panel deselected while SPI is being set up.
    bcm2835_gpio_write(libraryPin(kPanelCsGpio), HIGH);
    bcm2835_gpio_write(libraryPin(kBacklightGpio), HIGH);
    if (bcm2835_spi_begin() == 0) {
        // Without root rights only the GPIO block is mapped; the SPI registers are not there.
        return BoardError::failure(EACCES, "bcm2835 spi begin failed, run as root (sudo)")
            .startedFirst();
    }
    bcm2835_spi_setBitOrder(BCM2835_SPI_BIT_ORDER_MSBFIRST);
    bcm2835_spi_setDataMode(BCM2835_SPI_MODE0);
    bcm2835_spi_setClockDivider(spi_clock::kBoardDivider);
    bcm2835_spi_chipSelect(BCM2835_SPI_CS0);
    bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, LOW);
    return {};
}

// SPI ends first because bcm2835_spi_end still works on the registers that bcm2835_close unmaps.
void RegisterBackend::close() {
    bcm2835_spi_end();
    bcm2835_close();
    open_ = false;
}

BoardError RegisterBackend::setDirection(uint16_t gpio, bool output) {
    bcm2835_gpio_fsel(libraryPin(gpio), output ? BCM2835_GPIO_FSEL_OUTP : BCM2835_GPIO_FSEL_INPT);
    return {};
}

BoardError RegisterBackend::setLine(uint16_t gpio, uint8_t level) {
    bcm2835_gpio_write(libraryPin(gpio), level);
    // Remembers the level for write(), which skips the line when it already matches; changing this
    // pin by another path would make that memory stale.
    if (gpio == kPanelDcGpio) {
        dataCommand_ = level != 0 ? DataCommand::Data : DataCommand::Command;
    }
    return {};
}

BoardError RegisterBackend::readLine(uint16_t gpio, bool& high) {
    high = bcm2835_gpio_lev(libraryPin(gpio)) != LOW;
    return {};
}

BoardError RegisterBackend::setSpiClockHz(uint32_t hz, uint32_t& setHz) {
    const uint32_t coreHz = library_.coreHz();
    const uint16_t divider = spi_clock::dividerFor(hz, coreHz);
    bcm2835_spi_setClockDivider(divider);
    // Reports the rate the divider really gives, which can differ from the hz asked for.
    setHz = spi_clock::rateAt(divider, coreHz);
    return {};
}

// AsIs leaves the data/command line alone. With length 0 the line may still change, but no byte is
// sent.
BoardError RegisterBackend::write(DataCommand level, const uint8_t* bytes, std::size_t length) {
    if (level != DataCommand::AsIs && level != dataCommand_) {
        (void)setLine(kPanelDcGpio, level == DataCommand::Data ? HIGH : LOW);
    }
    if (length == 1) {
        bcm2835_spi_transfer(bytes[0]);
        return {};
    }
    // The library only reads the transmit buffer.
    char* transmit = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    // Sends pieces of at most the scratch size: 150,000 bytes go out as 65,536, 65,536 and 18,928.
    // Each piece overwrites the received bytes of the one before.
    while (length > 0) {
        const auto frame = static_cast<uint32_t>(std::min(length, scratch_.size()));
        bcm2835_spi_transfernb(transmit, scratch_.data(), frame);
        transmit += frame;
        length -= frame;
    }
    return {};
}

BoardError RegisterBackend::sleepMs(uint32_t ms) {
    bcm2835_delay(ms);
    return {};
}

BoardError RegisterBackend::watchEdges(const uint16_t* /*gpios*/, std::size_t /*count*/,
                                       uint32_t /*debounceUs*/) {
    return BoardError::failure(ENOTSUP, "the register backend has no edge events");
}

BoardError RegisterBackend::waitEdges(Edge* /*edges*/, std::size_t /*max*/, int /*timeoutMs*/,
                                      std::size_t& count) {
    // Cleared even though the call fails, so a caller that reads count finds no edges.
    count = 0;
    return BoardError::failure(ENOTSUP, "the register backend has no edge events");
}

}  // namespace lcdboard
