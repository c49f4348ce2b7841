// SPDX-License-Identifier: MIT
#include "machine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace boardsim {

Machine::Machine() {
    reset();
}

void Machine::reset() {
    now_ = 0;
    gpio_.powerOn(pulledUpLines());
    spi_ = Spi0{};
    panel_.powerOn();
    resetLineHigh_ = true;
    spiEverStarted_ = false;
    heldFromOutside_.store(0, std::memory_order_relaxed);
    nextTickNs_ = kTickNs;
    wakeNs_ = kNever;
    refreshNextCheck();
    pacedDelays_ = false;
    inputReadWatched_ = false;
    skipIdlePolling_ = true;
    polling_.interrupt();
    pollingHeldFromOutside_ = 0;
    clearLogs();
    bytesSent_ = bytesReached_ = 0;
}

void Machine::clearLogs() {
    byteLog_.clear();
    callLog_.clear();
}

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
    for (std::size_t at = 0; at < observers_.size(); ++at) {
        call(*observers_[at]);
    }
}

void Machine::catchUp() {
    const uint64_t reached = now_;
    if (reached >= wakeNs_) {
        wakeNs_ = kNever;
        notify([reached](MachineObserver& observer) { observer.onWake(reached); });
    }
    if (reached >= nextTickNs_) {
        nextTickNs_ = (now_ / kTickNs + 1) * kTickNs;
        notify([this](MachineObserver& observer) { observer.onTick(now_); });
    }
    refreshNextCheck();
}

void Machine::setFunction(uint8_t pin, uint8_t function) {
    logCall(Call::GpioFsel, pin, function);
    gpio_.setFunction(pin, function);
    updateResetLine();
    advance(kRegisterAccessNs);
}

void Machine::writeLine(uint8_t pin, uint8_t value) {
    logCall(Call::GpioWrite, pin, value);
    gpio_.setLatch(pin, value != 0);
    updateResetLine();
    advance(kRegisterAccessNs);
}

bool Machine::readLine(uint8_t pin) {
    const bool input = GpioBlock::exists(pin) && gpio_.function(pin) == kFunctionInput;
    if (input && inputReadWatched_) [[unlikely]] {
        inputReadWatched_ = false;
        notify([pin](MachineObserver& observer) { observer.onInputRead(pin); });
    }
    const uint64_t heldFromOutside = heldFromOutside_.load(std::memory_order_relaxed);
    if (heldFromOutside != pollingHeldFromOutside_) [[unlikely]] {
        polling_.interrupt();
        pollingHeldFromOutside_ = heldFromOutside;
    }
    bool level = gpio_.level(pin);
    if (input) {
        level = level && ((heldFromOutside >> pin) & 1u) == 0;
    }
    skipIdleRounds(pin, level);
    polling_.read(pin, level);
    record(Call::GpioLev, pin, level ? 1 : 0);
    advance(kRegisterAccessNs);
    return level;
}

// Before a read that begins a trusted round of polling again: the rounds that would end before
// the next wake-up or tick pass at once. Nothing is told of them, as nothing happens in them.
void Machine::skipIdleRounds(uint8_t pin, bool level) {
    if (!skipIdlePolling_ || pacedDelays_ || logging_ || inputReadWatched_) {
        return;
    }
    const std::size_t reads = polling_.trustedRoundFrom(pin, level);
    if (reads == 0 || nextCheckNs_ <= now_) {
        return;
    }
    // Each skipped read would end before the next check, which the reads from here on reach
    // just as they would have.
    const uint64_t roundNs = reads * kRegisterAccessNs;
    now_ += (nextCheckNs_ - 1 - now_) / roundNs * roundNs;
}

void Machine::pass(uint64_t ns, bool wakeOnTime) {
    for (uint64_t left = ns; left > 0;) {
        uint64_t step = pacedDelays_ ? std::min(left, kTickNs) : left;
        if (wakeOnTime && wakeNs_ > now_ && wakeNs_ - now_ < step) {
            step = wakeNs_ - now_;
        }
        advance(step);
        left -= step;
    }
}

void Machine::delayMs(unsigned ms, bool wakeOnTime) {
    logCall(Call::Delay, ms);
    notify([ms](MachineObserver& observer) { observer.onDelay(ms); });
    pass(uint64_t{ms} * kNsPerMs, wakeOnTime);
    notify([this](MachineObserver& observer) { observer.onDelayEnd(now_); });
}

void Machine::waitNs(uint64_t ns) {
    polling_.interrupt();
    pass(ns, true);
}

void Machine::spiBegin() {
    logCall(Call::SpiBegin, 0, 1);
    for (uint8_t pin : kSpi0Pins) {
        gpio_.setFunction(pin, kFunctionAlt0);
    }
    spi_.begin();
    spiEverStarted_ = true;
    advance(kRegisterAccessNs);
}

void Machine::spiEnd() {
    logCall(Call::SpiEnd, 0);
    for (uint8_t pin : kSpi0Pins) {
        gpio_.setFunction(pin, kFunctionInput);
    }
    spi_.end();
    advance(kRegisterAccessNs);
}

void Machine::spiSetBitOrder(uint8_t order) {
    spiSetting(Call::SpiSetBitOrder, order, 0, [&] { spi_.setBitOrder(order); });
}

void Machine::spiSetDataMode(uint8_t mode) {
    spiSetting(Call::SpiSetDataMode, mode, 0, [&] { spi_.setDataMode(mode); });
}

void Machine::spiSetClockDivider(uint16_t divider) {
    spiSetting(Call::SpiSetClockDivider, divider, 0, [&] { spi_.setClockDivider(divider); });
}

void Machine::spiChipSelect(uint8_t cs) {
    spiSetting(Call::SpiChipSelect, cs, 0, [&] { spi_.chipSelect(cs); });
}

void Machine::spiSetChipSelectPolarity(uint8_t cs, bool activeHigh) {
    spiSetting(Call::SpiSetChipSelectPolarity, cs, activeHigh ? 1 : 0,
               [&] { spi_.setChipSelectPolarity(cs, activeHigh); });
}

bool Machine::panelSelected() const {
    if (!spi_.started() || gpio_.function(kMosiPin) != kFunctionAlt0 ||
        gpio_.function(kSclkPin) != kFunctionAlt0) {
        return false;  // nothing is clocked out to the panel
    }
    switch (gpio_.function(kCe0Pin)) {
        case kFunctionOutput:
            return !gpio_.latch(kCe0Pin);
        case kFunctionAlt0:
            return spi_.ce0LowDuringTransfer();
        default:
            return false;  // undriven: the panel's chip select stays inactive
    }
}

void Machine::sendByte(uint8_t value, bool selected) {
    const uint64_t start = now_;
    const bool data = gpio_.level(kDataCommandPin);
    const uint8_t wire = spi_.onWire(value);
    if (selected) {
        if (spi_.wrongEdge() && spi_.takeWrongEdgeNote()) [[unlikely]] {
            std::string text = "SPI mode ";
            text.append(std::to_string(spi_.dataMode()))
                .append(" changes data on the edge the panel samples: bytes corrupted");
            panel_.note(now_, text);
        }
        if (spi_.aboveRatedClock() && spi_.takeFastClockNote()) [[unlikely]] {
            noteFastClock();
        }
        panel_.receive(wire, data, now_);
        ++bytesReached_;
    }
    ++bytesSent_;
    if (logging_) {
        byteLog_.push_back({value, wire, data, selected, start});
    }
    advance(spi_.byteNs());
}

void Machine::noteFastClock() {
    const uint64_t periodNs = spi_.byteNs() / 8;
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  "SPI clock %.3f MHz (%llu ns a bit) is above the controller's rated write "
                  "cycle of %llu ns: bytes taken as sent",
                  1000.0 / static_cast<double>(periodNs), static_cast<unsigned long long>(periodNs),
                  static_cast<unsigned long long>(kPanelWriteCycleNs));
    panel_.note(now_, text.data());
}

uint8_t Machine::spiTransfer(uint8_t value) {
    polling_.interrupt();
    sendByte(value, panelSelected());
    advance(kSpiTransferOverheadNs);
    return 0;
}

void Machine::spiTransfer(const uint8_t* transmit, uint8_t* receive, uint32_t length) {
    polling_.interrupt();
    const bool selected = panelSelected();
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = transmit[i];
        sendByte(byte, selected);
        receive[i] = 0;
    }
    advance(kSpiTransferOverheadNs);
}

void Machine::spiDrop(const uint8_t* transmit, uint8_t* receive, uint32_t length) {
    polling_.interrupt();
    const bool data = gpio_.level(kDataCommandPin);
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = transmit[i];
        ++bytesSent_;
        if (logging_) {
            byteLog_.push_back({byte, byte, data, false, now_});
        }
        receive[i] = 0;
    }
}

void Machine::updateResetLine() {
    // An undriven reset line is held high by the panel's pull-up (our assumption about the board).
    const bool high = !gpio_.isOutput(kResetPin) || gpio_.latch(kResetPin);
    if (high != resetLineHigh_) {
        resetLineHigh_ = high;
        panel_.setResetLine(high, now_);
    }
}

void Machine::setExternalLevel(uint8_t pin, bool high) {
    polling_.interrupt();
    if (GpioBlock::exists(pin) && gpio_.external(pin) != high) {
        gpio_.setExternal(pin, high);
        notify([pin, high](MachineObserver& observer) { observer.onExternalLevel(pin, high); });
    }
}

void Machine::holdInput(std::size_t input, bool held) {
    polling_.interrupt();
    if (input < kInputLines.size()) {
        setExternalLevel(kInputLines[input].pin, !held);
    }
}

void Machine::holdInputFromOutside(std::size_t input, bool held) {
    if (input < kInputLines.size()) {
        const uint64_t mask = uint64_t{1} << kInputLines[input].pin;
        if (held) {
            heldFromOutside_.fetch_or(mask, std::memory_order_relaxed);
        } else {
            heldFromOutside_.fetch_and(~mask, std::memory_order_relaxed);
        }
    }
}

}  // namespace boardsim
