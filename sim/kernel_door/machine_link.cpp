#include "machine_link.h"

#include <vector>

#include "simulated_board.h"
#include "spi0.h"

namespace kerneldoor::machine {

namespace {

using boardsim::theBoard;

constexpr uint8_t kFunctionInput = 0;
constexpr uint8_t kFunctionOutput = 1;

// The SoC's SPI driver divides the core clock by the smallest even divider not above the rate.
uint16_t dividerFor(uint32_t hz) {
    uint64_t divider = (boardsim::kCoreClockHz + hz - 1) / hz;
    divider += divider % 2;
    return divider >= 65536 ? 0 : static_cast<uint16_t>(divider < 2 ? 2 : divider);
}

}  // namespace

bool startRun() {
    return theBoard().init() != 0;
}

void endRun() {
    theBoard().close();
}

void setInput(uint8_t pin) {
    theBoard().gpioFsel(pin, kFunctionInput);
}

void setOutput(uint8_t pin, bool high) {
    theBoard().gpioWrite(pin, high ? 1 : 0);
    theBoard().gpioFsel(pin, kFunctionOutput);
}

void setLevel(uint8_t pin, bool high) {
    theBoard().gpioWrite(pin, high ? 1 : 0);
}

bool level(uint8_t pin) {
    return theBoard().gpioLev(pin) != 0;
}

void startSpi() {
    theBoard().spiBegin();
    theBoard().spiSetBitOrder(1);
    theBoard().spiChipSelect(0);
    theBoard().spiSetChipSelectPolarity(0, 0);
}

void setSpiMode(uint8_t mode) {
    theBoard().spiSetDataMode(mode);
}

void setSpiRate(uint32_t hz) {
    theBoard().spiSetClockDivider(dividerFor(hz));
}

void sendFrame(const uint8_t* bytes, std::size_t length) {
    std::vector<char> received(length);
    theBoard().spiTransfernb(reinterpret_cast<const char*>(bytes), received.data(),
                             static_cast<uint32_t>(length));
}

void sleepMs(uint32_t ms) {
    theBoard().delayMs(ms);
}

}  // namespace kerneldoor::machine
