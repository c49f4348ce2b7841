// SPDX-License-Identifier: MIT
#include "machine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace boardsim {

// Runs the board on a virtual clock that moves as calls spend time. A typical program call takes
// the state from gate_, which ends the polling round except in readLine, logs itself at its start
// time, changes the state and calls advance. When the clock reaches nextCheckNs_, catchUp tells
// the observers of a due wake-up or tick. Bytes go through sendByte, and panelSelected decides
// whether the panel takes them. Holds from other threads wait in an atomic mask until readLine
// looks at it.
Machine::Machine() {
    reset();
}

void Machine::reset() {
    State& state = gate_.enter();
    state.now = 0;
    state.gpio.powerOn(pulledUpLines());
    state.spi = Spi0{};
    state.panel.powerOn();
    // Matches the GPIO power-on state: the reset pin is an input, which updateResetLine counts as
    // high, so the first call brings no false edge.
    state.resetLineHigh = true;
    state.spiEverStarted = false;
    heldFromOutside_.store(0, std::memory_order_relaxed);
    nextTickNs_ = kTickNs;
    wakeNs_ = kNever;
    // Derived from the two times above, so it has to follow any change to either.
    refreshNextCheck();
    pacedDelays_ = false;
    inputReadWatched_ = false;
    skipIdlePolling_ = true;
    pollingHeldFromOutside_ = 0;
    clearLogs();
    state.bytesSent = state.bytesReached = 0;
}

void Machine::clearLogs() {
    State& state = gate_.enter();
    state.byteLog.clear();
    state.callLog.clear();
}

// The pointer is not owned, so an observer must be removed before it is destroyed. Adding it twice
// has no effect.
void Machine::addObserver(MachineObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Machine::removeObserver(MachineObserver* observer) {
    std::erase(observers_, observer);
}

// By index, with no copy (this runs at every tick): an observer may add another while it is told.
template <typename Notify>
void Machine::notify(Notify call) {
    // The size is read again each time, so an observer added on the way hears of the same event.
    for (std::size_t at = 0; at < observers_.size(); ++at) {
        call(*observers_[at]);
    }
}

void Machine::catchUp(State& state) {
    const uint64_t reached = state.now;
    if (reached >= wakeNs_) {
        // Cleared before the call, so that onWake can ask for the next wake-up with wakeAt and
        // keep it.
        wakeNs_ = kNever;
        notify([reached](MachineObserver& observer) { observer.onWake(reached); });
    }
    if (reached >= nextTickNs_) {
        // The first whole tick after now: 2,300,000 gives 3,000,000. A step across several ticks
        // is told as one.
        nextTickNs_ = (state.now / kTickNs + 1) * kTickNs;
        notify([&state](MachineObserver& observer) { observer.onTick(state.now); });
    }
    refreshNextCheck();
}

void Machine::setFunction(uint8_t pin, uint8_t function) {
    State& state = gate_.enter();
    record(state, Call::GpioFsel, pin, function);
    state.gpio.setFunction(pin, function);
    // The function alone can move the reset line: an output puts its latch on it, an input lets it
    // go high.
    updateResetLine(state);
    advance(state, kRegisterAccessNs);
}

void Machine::writeLine(uint8_t pin, uint8_t value) {
    State& state = gate_.enter();
    record(state, Call::GpioWrite, pin, value);
    state.gpio.setLatch(pin, value != 0);
    updateResetLine(state);
    advance(state, kRegisterAccessNs);
}

// The one entry that goes on with the polling round instead of ending it.
bool Machine::readLine(uint8_t pin) {
    State& state = gate_.continueRound();
    const bool input = GpioBlock::exists(pin) && state.gpio.function(pin) == kFunctionInput;
    if (input && inputReadWatched_) [[unlikely]] {
        // Cleared first so that the observer may watch again. It is told before the level is
        // taken, so a key it changes shows in this very read.
        inputReadWatched_ = false;
        notify([pin](MachineObserver& observer) { observer.onInputRead(pin); });
    }
    const uint64_t heldFromOutside = heldFromOutside_.load(std::memory_order_relaxed);
    if (heldFromOutside != pollingHeldFromOutside_) [[unlikely]] {
        // The reads recorded so far were made under other holds and no longer foretell the next
        // ones.
        gate_.round().interrupt();
        pollingHeldFromOutside_ = heldFromOutside;
    }
    bool level = state.gpio.level(pin);
    if (input) {
        // Either source can pull an input low. An input is a pin that exists, which keeps the
        // shift below 64.
        level = level && ((heldFromOutside >> pin) & 1u) == 0;
    }
    skipIdleRounds(state, pin, level);
    gate_.round().read(pin, level);
    record(state, Call::GpioLev, pin, level ? 1 : 0);
    advance(state, kRegisterAccessNs);
    return level;
}

// Before a read that begins a trusted round of polling again: the rounds that would end before
// the next wake-up or tick pass at once. Nothing is told of them, as nothing happens in them.
void Machine::skipIdleRounds(State& state, uint8_t pin, bool level) {
    // Skipped reads would leave no log records and could pass over the input read that a watch
    // still waits for.
    if (!skipIdlePolling_ || pacedDelays_ || logging_ || inputReadWatched_) {
        return;
    }
    const std::size_t reads = gate_.round().trustedRoundFrom(pin, level);
    // Also keeps the division below from a zero divisor and its unsigned subtraction from
    // wrapping.
    if (reads == 0 || nextCheckNs_ <= state.now) {
        return;
    }
    // Each skipped read would end before the next check, which the reads from here on reach
    // just as they would have.
    const uint64_t roundNs = reads * kRegisterAccessNs;
    // Three reads make a round of 600 ns: from 400 towards a check at 1,000,000, 1665 rounds pass
    // and the clock stands at 999,400, so the third read reaches the check. Without the - 1 the
    // clock would land on the check itself, and the first read would tell of it 200 ns late.
    state.now += (nextCheckNs_ - 1 - state.now) / roundNs * roundNs;
}

void Machine::pass(State& state, uint64_t ns, bool wakeOnTime) {
    for (uint64_t left = ns; left > 0;) {
        uint64_t step = pacedDelays_ ? std::min(left, kTickNs) : left;
        // A wake-up at or before now must not shorten the step to zero, or the loop would not end;
        // the next advance tells of it.
        if (wakeOnTime && wakeNs_ > state.now && wakeNs_ - state.now < step) {
            step = wakeNs_ - state.now;
        }
        advance(state, step);
        left -= step;
    }
}

void Machine::delayMs(unsigned ms, bool wakeOnTime) {
    State& state = gate_.enter();
    record(state, Call::Delay, ms, 0);
    notify([ms](MachineObserver& observer) { observer.onDelay(ms); });
    pass(state, uint64_t{ms} * kNsPerMs, wakeOnTime);
    notify([&state](MachineObserver& observer) { observer.onDelayEnd(state.now); });
}

void Machine::waitNs(uint64_t ns) {
    pass(gate_.enter(), ns, true);
}

void Machine::spiBegin() {
    State& state = gate_.enter();
    record(state, Call::SpiBegin, 0, 1);
    for (uint8_t pin : kSpi0Pins) {
        state.gpio.setFunction(pin, kFunctionAlt0);
    }
    state.spi.begin();
    state.spiEverStarted = true;
    advance(state, kRegisterAccessNs);
}

void Machine::spiEnd() {
    State& state = gate_.enter();
    record(state, Call::SpiEnd, 0, 0);
    for (uint8_t pin : kSpi0Pins) {
        state.gpio.setFunction(pin, kFunctionInput);
    }
    state.spi.end();
    advance(state, kRegisterAccessNs);
}

void Machine::spiSetBitOrder(uint8_t order) {
    spiSetting(Call::SpiSetBitOrder, order, 0, [&](Spi0& spi) { spi.setBitOrder(order); });
}

void Machine::spiSetDataMode(uint8_t mode) {
    spiSetting(Call::SpiSetDataMode, mode, 0, [&](Spi0& spi) { spi.setDataMode(mode); });
}

void Machine::spiSetClockDivider(uint16_t divider) {
    spiSetting(Call::SpiSetClockDivider, divider, 0,
               [&](Spi0& spi) { spi.setClockDivider(divider); });
}

void Machine::spiChipSelect(uint8_t cs) {
    spiSetting(Call::SpiChipSelect, cs, 0, [&](Spi0& spi) { spi.chipSelect(cs); });
}

void Machine::spiSetChipSelectPolarity(uint8_t cs, bool activeHigh) {
    spiSetting(Call::SpiSetChipSelectPolarity, cs, activeHigh ? 1 : 0,
               [&](Spi0& spi) { spi.setChipSelectPolarity(cs, activeHigh); });
}

// Whether the panel would take a byte sent now: SPI0 must drive its data and clock pins, and chip
// select must be low, by hand or by the controller.
bool Machine::panelSelected(const State& state) {
    if (!state.spi.started() || state.gpio.function(kMosiPin) != kFunctionAlt0 ||
        state.gpio.function(kSclkPin) != kFunctionAlt0) {
        return false;  // nothing is clocked out to the panel
    }
    switch (state.gpio.function(kCe0Pin)) {
        case kFunctionOutput:
            return !state.gpio.latch(kCe0Pin);
        case kFunctionAlt0:
            return state.spi.ce0LowDuringTransfer();
        default:
            return false;  // undriven: the panel's chip select stays inactive
    }
}

void Machine::sendByte(State& state, uint8_t value, bool selected) {
    const uint64_t start = state.now;
    const bool data = state.gpio.level(kDataCommandPin);
    const uint8_t wire = state.spi.onWire(value);
    if (selected) {
        if (state.spi.wrongEdge() && state.spi.takeWrongEdgeNote()) [[unlikely]] {
            std::string text = "SPI mode ";
            text.append(std::to_string(state.spi.dataMode()))
                .append(" changes data on the edge the panel samples: bytes corrupted");
            state.panel.note(state.now, text);
        }
        if (state.spi.aboveRatedClock() && state.spi.takeFastClockNote()) [[unlikely]] {
            noteFastClock(state);
        }
        state.panel.receive(wire, data, state.now);
        ++state.bytesReached;
    }
    ++state.bytesSent;
    if (logging_) {
        state.byteLog.push_back({value, wire, data, selected, start});
    }
    advance(state, state.spi.byteNs());
}

void Machine::noteFastClock(State& state) {
    // A byte is eight bits: 256 ns gives 32 ns a bit and 1000 / 32 = 31.250 MHz.
    const uint64_t periodNs = state.spi.byteNs() / 8;
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  "SPI clock %.3f MHz (%llu ns a bit) is above the controller's rated write "
                  "cycle of %llu ns: bytes taken as sent",
                  1000.0 / static_cast<double>(periodNs), static_cast<unsigned long long>(periodNs),
                  static_cast<unsigned long long>(kPanelWriteCycleNs));
    state.panel.note(state.now, text.data());
}

uint8_t Machine::spiTransfer(uint8_t value) {
    State& state = gate_.enter();
    sendByte(state, value, panelSelected(state));
    advance(state, kSpiTransferOverheadNs);
    return 0;
}

void Machine::spiTransfer(const uint8_t* transmit, uint8_t* receive, uint32_t length) {
    State& state = gate_.enter();
    // Decided once, as the bytes share a frame. The overhead is spent once too: four bytes cost
    // 1000 ns of it here, but 4000 ns as single transfers.
    const bool selected = panelSelected(state);
    for (uint32_t i = 0; i < length; ++i) {
        // Read before receive is written, since both may be the same buffer.
        const uint8_t byte = transmit[i];
        sendByte(state, byte, selected);
        receive[i] = 0;
    }
    advance(state, kSpiTransferOverheadNs);
}

void Machine::spiDrop(const uint8_t* transmit, uint8_t* receive, uint32_t length) {
    State& state = gate_.enter();
    const bool data = state.gpio.level(kDataCommandPin);
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = transmit[i];
        ++state.bytesSent;
        if (logging_) {
            state.byteLog.push_back({byte, byte, data, false, state.now});
        }
        receive[i] = 0;
    }
}

void Machine::updateResetLine(State& state) {
    // An undriven reset line is held high by the panel's pull-up (our assumption about the board).
    const bool high = !state.gpio.isOutput(kResetPin) || state.gpio.latch(kResetPin);
    // The panel hears of changes only, so writing the same level again brings no second reset
    // edge.
    if (high != state.resetLineHigh) {
        state.resetLineHigh = high;
        state.panel.setResetLine(high, state.now);
    }
}

void Machine::setExternalLevel(uint8_t pin, bool high) {
    State& state = gate_.enter();
    if (GpioBlock::exists(pin) && state.gpio.external(pin) != high) {
        state.gpio.setExternal(pin, high);
        // The new level is in place before the observers hear of it, so a read they make sees it.
        notify([pin, high](MachineObserver& observer) { observer.onExternalLevel(pin, high); });
    }
}

void Machine::holdInput(std::size_t input, bool held) {
    gate_.enter();
    if (input < kInputLines.size()) {
        setExternalLevel(kInputLines[input].pin, !held);
    }
}

void Machine::holdInputFromOutside(std::size_t input, bool held) {
    if (input < kInputLines.size()) {
        // Single bits are changed atomically, so holds from several threads do not overwrite each
        // other. The gate and the observers belong to the program's thread and are left alone; a
        // later readLine notices the new mask.
        const uint64_t mask = uint64_t{1} << kInputLines[input].pin;
        if (held) {
            heldFromOutside_.fetch_or(mask, std::memory_order_relaxed);
        } else {
            heldFromOutside_.fetch_and(~mask, std::memory_order_relaxed);
        }
    }
}

}  // namespace boardsim
