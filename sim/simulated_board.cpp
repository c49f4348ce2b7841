/*
 * Carries out the program's library calls against simulated hardware, in virtual time that moves
 * on as the calls are charged for. A typical call is logged, changes the GPIO, SPI or panel state
 * and then goes through advance, which catches up with the run's events once a check is due. Bytes
 * pass from spiTransfer or spiTransfernb through sendByte, and reach the panel only if the pin
 * functions and chip select allow it. init comes first: it fixes the settings, starts the run and
 * decides whether SPI is mapped; a successful spiBegin is what later lets close finish the run.
 */
#include "simulated_board.h"

#include <algorithm>
#include <cstdlib>

namespace boardsim {

namespace {

constexpr std::array<uint8_t, 5> kSpi0Pins = {7, 8, 9, 10, 11};

// One bit per key pin, so pin 5 gives bit 5. The 64-bit one keeps the shift valid for pins above
// 31.
constexpr uint64_t keyLineMask() {
    uint64_t mask = 0;
    for (const InputLine& line : kInputLines) {
        mask |= uint64_t{1} << line.pin;
    }
    return mask;
}

SimulatedBoard board;

}  // namespace

SimulatedBoard& theBoard() {
    return board;
}

SimulatedBoard::SimulatedBoard() {
    powerOn();
    endHandler_ = [](int status) { std::exit(status); };
}

// Restores the hardware and the outside holds only; logs, byte counters, spiMapped_ and the run's
// own state are left as they are.
void SimulatedBoard::powerOn() {
    now_ = 0;
    gpio_.powerOn(keyLineMask());
    spi_ = Spi0{};
    panel_.powerOn();
    resetLineHigh_ = true;
    heldFromOutside_.store(0, std::memory_order_relaxed);
}

void SimulatedBoard::logCall(Call call, uint32_t a, uint32_t b) {
    if (logging_) {
        // Callers log before they advance the clock, so the entry carries the time before the
        // call's own cost.
        callLog_.push_back({call, a, b, now_});
    }
}

void SimulatedBoard::clearLogs() {
    byteLog_.clear();
    callLog_.clear();
}

int SimulatedBoard::init() {
    fixSettings();
    if (settings_.failInit) {
        logCall(Call::Init, 0, 0);
        message(
            "bcm2835_init: Unable to open /dev/mem: the peripherals cannot be mapped "
            "(BOARDSIM_FAIL_INIT=1)");
        return 0;
    }
    if (!runStarted_) {
        if (!startRun()) {
            logCall(Call::Init, 0, 0);
            return 0;
        }
        // Set only after a successful start: a failed init can be tried again, while a repeated
        // one does not start the run twice.
        runStarted_ = true;
    }
    logCall(Call::Init, 0, 1);
    // init succeeds without root too; only the SPI calls are then ignored.
    spiMapped_ = settings_.root;
    return 1;
}

int SimulatedBoard::close() {
    logCall(Call::Close, 0);
    if (broughtUp_) {
        finishRun();
    }
    return 1;
}

void SimulatedBoard::gpioFsel(uint8_t pin, uint8_t function) {
    logCall(Call::GpioFsel, pin, function);
    gpio_.setFunction(pin, function);
    // The function matters to the reset line as much as the latch: making the pin an output while
    // its latch is low pulls reset low.
    updateResetLine();
    advance(kRegisterAccessNs);
}

void SimulatedBoard::gpioWrite(uint8_t pin, uint8_t value) {
    logCall(Call::GpioWrite, pin, value);
    gpio_.setLatch(pin, value != 0);
    updateResetLine();
    advance(kRegisterAccessNs);
}

uint8_t SimulatedBoard::gpioLev(uint8_t pin) {
    // Reading back an output pin is not an input read and must not end the stage. exists is tested
    // first, so function is not asked about a pin that is not there.
    const bool input = GpioBlock::exists(pin) && gpio_.function(pin) == kFunctionInput;
    if (input && !firstReadNs_) [[unlikely]] {
        firstInputRead();
    }
    bool level = gpio_.level(pin);
    if (input) {
        // An outside hold can only pull the line low. It is kept apart from the level in gpio_, so
        // letting go of one does not release the other.
        level = level && ((heldFromOutside_.load(std::memory_order_relaxed) >> pin) & 1u) == 0;
    }
    logCall(Call::GpioLev, pin, level ? 1 : 0);
    advance(kRegisterAccessNs);
    return level ? 1 : 0;
}

void SimulatedBoard::delayMs(unsigned ms) {
    logCall(Call::Delay, ms);
    // The program's long pauses follow its two finished pictures.
    constexpr unsigned kLongPauseMs = 1000;
    // The snapshot comes before the clock moves and so shows the panel as the pause begins. A
    // pause of 1000 ms counts, one of 999 does not; from the third on they are counted without a
    // snapshot.
    if (ms >= kLongPauseMs) {
        if (longPauses_ < 2) {
            takeSnapshot(longPauses_ == 0 ? "demo-screen" : "picture");
        }
        ++longPauses_;
    }
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
    const uint64_t pauseNs = uint64_t{ms} * 1'000'000;
    if (settings_.realtime) {
        // A paced pause passes tick by tick, so that views stay live and can end it.
        for (uint64_t left = pauseNs; left > 0;) {
            const uint64_t step = std::min(left, kTickNs);
            advance(step);
            left -= step;
        }
    } else {
        advance(pauseNs);
    }
    // Walks a copy, so that an observer may add or remove observers from onTime without upsetting
    // the loop.
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onTime(now_);
    }
}

int SimulatedBoard::spiBegin() {
    if (!spiMapped_) {
        // Without root rights the library has no SPI registers and leaves everything alone.
        logCall(Call::SpiBegin, 0, 0);
        return 0;
    }
    logCall(Call::SpiBegin, 0, 1);
    for (uint8_t pin : kSpi0Pins) {
        gpio_.setFunction(pin, kFunctionAlt0);
    }
    spi_.begin();
    // spiEnd does not clear this, so close still finishes the run after SPI has been ended.
    broughtUp_ = true;
    advance(kRegisterAccessNs);
    return 1;
}

void SimulatedBoard::spiEnd() {
    // Only GPIO registers are touched, which are mapped even without root rights.
    logCall(Call::SpiEnd, 0);
    for (uint8_t pin : kSpi0Pins) {
        gpio_.setFunction(pin, kFunctionInput);
    }
    spi_.end();
    advance(kRegisterAccessNs);
}

bool SimulatedBoard::spiUsable() {
    if (spiMapped_) {
        return true;
    }
    if (!spiFaultReported_) {
        spiFaultReported_ = true;
        message("SPI used without root rights: the real library would crash here; ignored");
    }
    return false;
}

void SimulatedBoard::spiSetBitOrder(uint8_t order) {
    spiSetting(Call::SpiSetBitOrder, order, 0, [this, order] { spi_.setBitOrder(order); });
}

void SimulatedBoard::spiSetDataMode(uint8_t mode) {
    spiSetting(Call::SpiSetDataMode, mode, 0, [this, mode] { spi_.setDataMode(mode); });
}

void SimulatedBoard::spiSetClockDivider(uint16_t divider) {
    spiSetting(Call::SpiSetClockDivider, divider, 0,
               [this, divider] { spi_.setClockDivider(divider); });
}

void SimulatedBoard::spiChipSelect(uint8_t cs) {
    spiSetting(Call::SpiChipSelect, cs, 0, [this, cs] { spi_.chipSelect(cs); });
}

void SimulatedBoard::spiSetChipSelectPolarity(uint8_t cs, uint8_t active) {
    spiSetting(Call::SpiSetChipSelectPolarity, cs, active,
               [this, cs, active] { spi_.setChipSelectPolarity(cs, active != 0); });
}

bool SimulatedBoard::panelSelected() const {
    if (!spi_.started() || gpio_.function(kMosiPin) != kFunctionAlt0 ||
        gpio_.function(kSclkPin) != kFunctionAlt0) {
        return false;  // nothing is clocked out to the panel
    }
    // As a plain output, CE0 is driven by the program and selects the panel while its latch is
    // low; as ALT0 it follows the SPI block's own chip select settings.
    switch (gpio_.function(kCe0Pin)) {
        case kFunctionOutput:
            return !gpio_.latch(kCe0Pin);
        case kFunctionAlt0:
            return spi_.ce0LowDuringTransfer();
        default:
            return false;  // undriven: the panel's chip select stays inactive
    }
}

void SimulatedBoard::sendByte(uint8_t value, bool selected) {
    const uint64_t start = now_;
    const bool data = dataLevel();
    const uint8_t wire = spi_.onWire(value);
    // A byte sent while the panel is not selected still takes its time on the wire and counts as
    // sent, but not as reached.
    if (selected) {
        if (spi_.wrongEdge() && spi_.takeWrongEdgeNote()) [[unlikely]] {
            panel_.note(now_, "SPI mode " + std::to_string(spi_.dataMode()) +
                                  " changes data on the edge the panel samples: bytes corrupted");
        }
        panel_.receive(wire, data, now_);
        ++bytesReached_;
    }
    ++bytesSent_;
    if (logging_) {
        byteLog_.push_back({value, wire, data, selected, start});
    }
    // The clock moves last, so the panel and the log both see the time at which the byte started.
    advance(spi_.byteNs());
}

void SimulatedBoard::dropByte(uint8_t value) {
    ++bytesSent_;
    if (logging_) {
        // Nothing went out, so the value also fills the wire field, and the clock stays put.
        byteLog_.push_back({value, value, dataLevel(), false, now_});
    }
}

uint8_t SimulatedBoard::spiTransfer(uint8_t value) {
    if (!spiUsable()) {
        dropByte(value);
        return 0;
    }
    sendByte(value, panelSelected());
    advance(kSpiTransferOverheadNs);
    return 0;
}

void SimulatedBoard::spiTransfernb(const char* transmit, char* receive, uint32_t length) {
    const bool usable = spiUsable();
    // One frame: chip select is asserted once for all bytes.
    const bool selected = usable && panelSelected();
    for (uint32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(transmit[i]);
        if (usable) {
            sendByte(byte, selected);
        } else {
            dropByte(byte);
        }
        // Written after transmit[i] has been read, so both pointers may name the same buffer.
        // Nothing is read back from the panel, hence zeros.
        receive[i] = 0;
    }
    if (usable) {
        // Charged once a call: 100 bytes sent here cost one overhead, against 100 through
        // spiTransfer.
        advance(kSpiTransferOverheadNs);
    }
}

void SimulatedBoard::updateResetLine() {
    // An undriven reset line is held high by the panel's pull-up (our assumption about the board).
    const bool high = !gpio_.isOutput(kResetPin) || gpio_.latch(kResetPin);
    // The panel hears of changes only; writing the same level again does not repeat a reset.
    if (high != resetLineHigh_) {
        resetLineHigh_ = high;
        panel_.setResetLine(high, now_);
    }
}

bool SimulatedBoard::backlightOn() const {
    return gpio_.isOutput(kBacklightPin) && gpio_.latch(kBacklightPin);
}

void SimulatedBoard::holdInput(std::size_t input, bool held) {
    if (input < kInputLines.size()) {
        // Keys are active low: held means a low level. An index outside kInputLines is ignored.
        gpio_.setExternal(kInputLines[input].pin, !held);
    }
}

// Touches only the atomic mask and leaves gpio_ alone, so a view's thread can call it while the
// program runs; gpioLev picks the bit up at its next read. Atomic or and and change one pin's bit
// without losing another's.
void SimulatedBoard::holdInputFromOutside(std::size_t input, bool held) {
    if (input < kInputLines.size()) {
        const uint64_t mask = uint64_t{1} << kInputLines[input].pin;
        if (held) {
            heldFromOutside_.fetch_or(mask, std::memory_order_relaxed);
        } else {
            heldFromOutside_.fetch_and(~mask, std::memory_order_relaxed);
        }
    }
}

Statistics SimulatedBoard::statistics() const {
    return {now_, bytesSent_, bytesReached_, spi_.clockDivider()};
}

}  // namespace boardsim
