// SPDX-License-Identifier: MIT
#include "sim_backend.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "board_wiring.h"
#include "machine.h"
#include "simulated_run.h"
#include "spi0.h"
#include "spi_clock.h"

namespace boardsim {

namespace {

using lcdboard::BoardError;
using lcdboard::DataCommand;

// Carries out the board interface on the simulated machine: open starts the run and sets up pins
// and SPI, and the other calls pass on to the machine, whose clock also serves sleepMs and nowNs.
// dataCommand_ remembers the level of the data/command line between setLine and write, so that
// write moves the line only when it has to. Edge events are refused throughout. The divider
// arithmetic uses kDefaultCoreHz, which gives the machine's rates only while the two clocks are
// equal.
static_assert(spi_clock::kDefaultCoreHz == kCoreClockHz,
              "the machine is a first Pi's: the core clock the divider tables start from");

// The machine's SPI settings in its numbering (that of the bcm2835 library).
constexpr uint8_t kMsbFirst = 1;

// The outputs in the order the start sets them.
constexpr std::array<uint16_t, 4> kStartOutputs = {
    lcdboard::kPanelCsGpio, lcdboard::kPanelResetGpio, lcdboard::kPanelDcGpio,
    lcdboard::kBacklightGpio};

// Longer writes go to the machine in frames of this size, as the register backend sends them.
constexpr std::size_t kFrame = 65536;

// The machine numbers its pins in eight bits; a number above 255 would fold onto a low pin (256
// onto 0).
uint8_t machinePin(uint16_t gpio) {
    return static_cast<uint8_t>(gpio & 0xFF);
}

}  // namespace

BoardError SimBackend::open(lcdboard::BoardLines lines) {
    if (lines == lcdboard::BoardLines::InputsOnly) {
        return BoardError::failure(ENOTSUP,
                                   "the simulated board has no edge events to open the inputs "
                                   "alone for; open every line");
    }
    Machine& machine = theMachine();
    SimulatedRun& run = theRun();
    // Asked before the run is started, so a start that is meant to fail leaves open_ false and
    // nothing for close to end.
    if (run.fixSettings().failInit) {
        machine.logCall(Call::Init, 0, 0);
        return BoardError::failure(EIO, "the simulated board's start fails (BOARDSIM_FAIL_INIT=1)");
    }
    if (!run.start()) {
        machine.logCall(Call::Init, 0, 0);
        return BoardError::failure(EIO, "the simulated board did not start (it said why)")
            .alreadyTold();
    }
    machine.logCall(Call::Init, 0, 1);
    open_ = true;
    // The line's level counts as unknown after a start, so the first write that names a level sets
    // it, whichever it is.
    dataCommand_ = DataCommand::AsIs;
    for (const uint16_t pin : kStartOutputs) {
        machine.setFunction(machinePin(pin), kFunctionOutput);
    }
    // Relies on the order of kBoardWiring: the inputs stand together, directly before the SPI
    // lines.
    for (std::size_t i = lcdboard::kFirstInputLine; i < lcdboard::kFirstSpiLine; ++i) {
        machine.setFunction(machinePin(lcdboard::kBoardWiring[i].gpio), kFunctionInput);
    }
    machine.writeLine(machinePin(lcdboard::kPanelCsGpio), 1);
    machine.writeLine(machinePin(lcdboard::kBacklightGpio), 1);
    machine.spiBegin();
    machine.spiSetBitOrder(kMsbFirst);
    machine.spiSetDataMode(0);
    machine.spiSetClockDivider(spi_clock::kBoardDivider);
    machine.spiChipSelect(0);
    machine.spiSetChipSelectPolarity(0, false);
    return {};
}

// open_ makes a second close, or one after a failed open, do nothing.
void SimBackend::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    theMachine().spiEnd();
    theMachine().logCall(Call::Close, 0);
    theRun().close();
}

BoardError SimBackend::setDirection(uint16_t gpio, bool output) {
    theMachine().setFunction(machinePin(gpio), output ? kFunctionOutput : kFunctionInput);
    return {};
}

BoardError SimBackend::setLine(uint16_t gpio, uint8_t level) {
    theMachine().writeLine(machinePin(gpio), level);
    // Calls from outside pass here too, so write does not skip a change it needs; any level but 0
    // means data.
    if (gpio == lcdboard::kPanelDcGpio) {
        dataCommand_ = level != 0 ? DataCommand::Data : DataCommand::Command;
    }
    return {};
}

BoardError SimBackend::readLine(uint16_t gpio, bool& high) {
    high = theMachine().readLine(machinePin(gpio));
    return {};
}

BoardError SimBackend::setSpiClockHz(uint32_t hz, uint32_t& setHz) {
    const uint16_t divider = spi_clock::dividerFor(hz, spi_clock::kDefaultCoreHz);
    theMachine().spiSetClockDivider(divider);
    // The rate the divider really gives, which can differ from hz because only certain fractions
    // of the core clock can be set.
    setHz = spi_clock::rateAt(divider, spi_clock::kDefaultCoreHz);
    return {};
}

BoardError SimBackend::write(DataCommand level, const uint8_t* bytes, std::size_t length) {
    // Two command writes in a row set the line once; AsIs leaves it as it stands.
    if (level != DataCommand::AsIs && level != dataCommand_) {
        (void)setLine(lcdboard::kPanelDcGpio, level == DataCommand::Data ? 1 : 0);
    }
    Machine& machine = theMachine();
    if (length == 1) {
        machine.spiTransfer(bytes[0]);
        return {};
    }
    // Never larger than one frame, since each frame overwrites the last one's received bytes. A
    // write of 153600 bytes goes out as 65536, 65536 and 22528; one of length 0 sends nothing and
    // succeeds.
    scratch_.resize(std::min(length, kFrame));
    for (std::size_t done = 0; done < length;) {
        const std::size_t frame = std::min(length - done, kFrame);
        machine.spiTransfer(bytes + done, scratch_.data(), static_cast<uint32_t>(frame));
        done += frame;
    }
    return {};
}

BoardError SimBackend::sleepMs(uint32_t ms) {
    theMachine().delayMs(ms);
    return {};
}

uint64_t SimBackend::nowNs() {
    return theMachine().nowNs();
}

BoardError SimBackend::watchEdges(const uint16_t* /*gpios*/, std::size_t /*count*/,
                                  uint32_t /*debounceUs*/) {
    return BoardError::failure(ENOTSUP, "the simulated board has no edge events");
}

BoardError SimBackend::waitEdges(lcdboard::Edge* /*edges*/, std::size_t /*max*/, int /*timeoutMs*/,
                                 std::size_t& count) {
    // Set even though the call fails, so a caller that goes by count finds no edges to read.
    count = 0;
    return BoardError::failure(ENOTSUP, "the simulated board has no edge events");
}

}  // namespace boardsim
