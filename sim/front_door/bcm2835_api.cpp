// SPDX-License-Identifier: MIT
// The bcm2835 library functions the device layer calls, served by the simulated board's
// machine. The installed header declares them, so the signatures are those of the real
// library. The library's own faults are modelled here: a failed start (BOARDSIM_FAIL_INIT), and
// a process without root rights, which maps the GPIO block but not SPI0.
#include <bcm2835.h>

#include "board.h"

using boardsim::Call;
using boardsim::theMachine;

namespace {

struct Library {
    bool spiMapped = true;
    bool spiFaultReported = false;
};
Library library;

// Out of the way of the transfers' path: SPI0 used without its registers, reported once.
[[gnu::noinline, gnu::cold]] void reportSpiUnmapped() {
    if (!library.spiFaultReported) {
        library.spiFaultReported = true;
        boardsim::message(
            "SPI used without root rights: the real library would crash here; ignored");
    }
}

// Whether SPI0's registers are there to use.
bool spiUsable() {
    if (library.spiMapped) [[likely]] {
        return true;
    }
    reportSpiUnmapped();
    return false;
}

[[gnu::noinline, gnu::cold]] uint8_t dropByte(uint8_t value) {
    uint8_t received = 0;
    theMachine().spiDrop(&value, &received, 1);
    return received;
}

// A setting is logged always, and applied only while SPI0 is mapped.
template <typename Apply>
void spiSetting(Call call, uint32_t a, uint32_t b, Apply apply) {
    if (spiUsable()) {
        apply(theMachine());
    } else {
        theMachine().logCall(call, a, b);
    }
}

}  // namespace

int bcm2835_init(void) {
    boardsim::Machine& machine = theMachine();
    boardsim::SimulatedRun& run = boardsim::theRun();
    const boardsim::Settings& settings = run.fixSettings();
    if (settings.failInit) {
        machine.logCall(Call::Init, 0, 0);
        boardsim::message(
            "bcm2835_init: Unable to open /dev/mem: the peripherals cannot be mapped "
            "(BOARDSIM_FAIL_INIT=1)");
        return 0;
    }
    if (!run.start()) {
        machine.logCall(Call::Init, 0, 0);
        return 0;
    }
    machine.logCall(Call::Init, 0, 1);
    library = {settings.root, false};
    return 1;
}

int bcm2835_close(void) {
    theMachine().logCall(Call::Close, 0);
    boardsim::theRun().close();
    return 1;
}

void bcm2835_gpio_fsel(uint8_t pin, uint8_t mode) {
    theMachine().setFunction(pin, mode);
}

void bcm2835_gpio_write(uint8_t pin, uint8_t on) {
    theMachine().writeLine(pin, on);
}

uint8_t bcm2835_gpio_lev(uint8_t pin) {
    return theMachine().readLine(pin) ? HIGH : LOW;
}

void bcm2835_delay(unsigned int millis) {
    theMachine().delayMs(millis);
}

int bcm2835_spi_begin(void) {
    if (!library.spiMapped) {
        // Without root rights the library has no SPI registers and leaves everything alone.
        theMachine().logCall(Call::SpiBegin, 0, 0);
        return 0;
    }
    theMachine().spiBegin();
    return 1;
}

void bcm2835_spi_end(void) {
    // Only GPIO registers are touched, which are mapped even without root rights.
    theMachine().spiEnd();
}

void bcm2835_spi_setBitOrder(uint8_t order) {
    spiSetting(Call::SpiSetBitOrder, order, 0, [order](auto& m) { m.spiSetBitOrder(order); });
}

void bcm2835_spi_setDataMode(uint8_t mode) {
    spiSetting(Call::SpiSetDataMode, mode, 0, [mode](auto& m) { m.spiSetDataMode(mode); });
}

void bcm2835_spi_setClockDivider(uint16_t divider) {
    spiSetting(Call::SpiSetClockDivider, divider, 0,
               [divider](auto& m) { m.spiSetClockDivider(divider); });
}

void bcm2835_spi_chipSelect(uint8_t cs) {
    spiSetting(Call::SpiChipSelect, cs, 0, [cs](auto& m) { m.spiChipSelect(cs); });
}

void bcm2835_spi_setChipSelectPolarity(uint8_t cs, uint8_t active) {
    spiSetting(Call::SpiSetChipSelectPolarity, cs, active,
               [cs, active](auto& m) { m.spiSetChipSelectPolarity(cs, active != 0); });
}

uint8_t bcm2835_spi_transfer(uint8_t value) {
    return spiUsable() ? theMachine().spiTransfer(value) : dropByte(value);
}

void bcm2835_spi_transfernb(char* tbuf, char* rbuf, uint32_t len) {
    const auto* transmit = reinterpret_cast<const uint8_t*>(tbuf);
    auto* receive = reinterpret_cast<uint8_t*>(rbuf);
    if (spiUsable()) {
        theMachine().spiTransfer(transmit, receive, len);
    } else {
        theMachine().spiDrop(transmit, receive, len);
    }
}
