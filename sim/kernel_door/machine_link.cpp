// SPDX-License-Identifier: MIT
#include "machine_link.h"

#include "board.h"
#include "machine.h"
#include "simulated_run.h"
#include "spi0.h"

namespace kerneldoor::machine {

namespace {

using boardsim::theMachine;

// The SoC's SPI driver divides the core clock by the smallest even divider not above the rate.
uint16_t dividerFor(uint32_t hz) {
    uint64_t divider = (boardsim::kCoreClockHz + hz - 1) / hz;
    divider += divider % 2;
    return divider >= 65536 ? 0 : static_cast<uint16_t>(divider < 2 ? 2 : divider);
}

// Passes the machine's changes of outside levels on.
class OutsideLevels final : public boardsim::MachineObserver {
  public:
    void (*onChange)(uint8_t, bool) = nullptr;
    void onExternalLevel(uint8_t pin, bool high) override {
        if (onChange != nullptr) {
            onChange(pin, high);
        }
    }
};

}  // namespace

bool startRun() {
    return boardsim::theRun().start();
}

void endRun() {
    boardsim::theRun().close();
}

void setInput(uint8_t pin) {
    theMachine().setDirection(pin, false);
}

void holdAtPull(uint8_t pin, bool high) {
    theMachine().writeLine(pin, high ? 1 : 0);
    theMachine().setDirection(pin, true);
}

void setOutput(uint8_t pin, bool high) {
    theMachine().writeLine(pin, high ? 1 : 0);
    theMachine().setDirection(pin, true);
}

void setLevel(uint8_t pin, bool high) {
    theMachine().writeLine(pin, high ? 1 : 0);
}

bool level(uint8_t pin) {
    return theMachine().readLine(pin);
}

void startSpi() {
    boardsim::Machine& machine = theMachine();
    machine.spiBegin();
    machine.spiSetBitOrder(1);
    machine.spiChipSelect(0);
    machine.spiSetChipSelectPolarity(0, false);
}

void setSpiMode(uint8_t mode) {
    theMachine().spiSetDataMode(mode);
}

void setSpiRate(uint32_t hz) {
    theMachine().spiSetClockDivider(dividerFor(hz));
}

void sendFrame(const uint8_t* transmit, uint8_t* receive, std::size_t length) {
    theMachine().spiTransfer(transmit, receive, static_cast<uint32_t>(length));
}

// What changes meanwhile comes at its own time: the kernel timestamps edges as they happen.
void sleepMs(uint32_t ms) {
    theMachine().delayMs(ms, true);
}

uint64_t nowNs() {
    return theMachine().nowNs();
}

void waitNs(uint64_t ns) {
    theMachine().waitNs(ns);
}

bool paced() {
    return theMachine().pacedDelays();
}

uint64_t nextWakeNs() {
    return theMachine().wakeNs();
}

void watchOutsideLevels(void (*onChange)(uint8_t pin, bool high)) {
    // Lives to the end of the process, as the machine does.
    static OutsideLevels* observer = new OutsideLevels;
    observer->onChange = onChange;
    theMachine().addObserver(observer);
}

StartFaults startFaults() {
    const boardsim::Settings& settings = boardsim::theRun().fixSettings();
    return {!settings.root, settings.failInit};
}

void noteFailedStart() {
    boardsim::message("the GPIO chip refuses the board's lines (BOARDSIM_FAIL_INIT=1)");
}

}  // namespace kerneldoor::machine
