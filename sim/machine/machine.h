// SPDX-License-Identifier: MIT
// The simulated board as hardware: a virtual clock, the SoC's GPIO block and SPI0, the panel's
// controller and glass on their lines, and the key lines. It knows pins and bytes only; a front
// door turns a library's calls into the calls below, and the run watches through the observer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "entry_gate.h"
#include "glass.h"
#include "gpio_block.h"
#include "panel_controller.h"
#include "spi0.h"
#include "virtual_time.h"
#include "wiring.h"

namespace boardsim {

// ---- Costs of the simulated hardware in virtual time ----

// One GPIO register access (a read or write of one line, one SPI setting).
inline constexpr uint64_t kRegisterAccessNs = 200;
// The library's register work around each transfer call (FIFO clear, start, wait, stop); the
// bytes themselves take eight periods of the divided 250 MHz core clock each.
inline constexpr uint64_t kSpiTransferOverheadNs = 1000;
// Observers hear of the clock at most this often.
inline constexpr uint64_t kTickNs = 1'000'000;

// ---- Logs for tests ----

// One byte handed to the SPI controller by the program.
struct ByteRecord {
    uint8_t sent;  // as the program passed it
    uint8_t wire;  // as the panel sampled it (bit order, clock edge)
    bool data;     // level of the data/command line (GPIO 25): true = data, false = command
    bool reached;  // whether the panel's chip select was active, so that the panel took it
    uint64_t ns;   // virtual time at the start of the byte
    friend bool operator==(const ByteRecord&, const ByteRecord&) = default;
};

// A call other than a transfer.
enum class Call : uint8_t {
    Init,
    Close,
    GpioFsel,   // a = pin, b = function
    GpioWrite,  // a = pin, b = value as passed
    GpioLev,    // a = pin, b = level returned
    Delay,      // a = milliseconds
    SpiBegin,   // b = result
    SpiEnd,
    SpiSetBitOrder,            // a = order
    SpiSetDataMode,            // a = mode
    SpiSetClockDivider,        // a = divider
    SpiChipSelect,             // a = chip select
    SpiSetChipSelectPolarity,  // a = chip select, b = active level
};
struct CallRecord {
    Call call;
    uint32_t a;
    uint32_t b;
    uint64_t ns;
    friend bool operator==(const CallRecord&, const CallRecord&) = default;
};

struct Statistics {
    uint64_t ns;            // virtual time since power-on
    uint64_t bytesSent;     // bytes the program handed to SPI0
    uint64_t bytesReached;  // of those, bytes the panel took
    uint32_t clockDivider;  // SPI clock divider in force
};

// What the machine tells those who watch it. All calls come in the program's thread.
class MachineObserver {
  public:
    virtual ~MachineObserver() = default;
    // A delay of ms milliseconds begins; the clock has not moved yet.
    virtual void onDelay(unsigned /*ms*/) {}
    // A delay is over; the clock stands at ns.
    virtual void onDelayEnd(uint64_t /*ns*/) {}
    // The clock passed a tick (at most once per kTickNs).
    virtual void onTick(uint64_t /*ns*/) {}
    // The time asked for with wakeAt has come; the clock stands at ns, at or after it.
    virtual void onWake(uint64_t /*ns*/) {}
    // An input line is about to be read, once after each watchNextInputRead.
    virtual void onInputRead(uint8_t /*pin*/) {}
    // The level outside a line changed (a key held or let go, a line driven from outside); the
    // clock stands at the moment of the change.
    virtual void onExternalLevel(uint8_t /*pin*/, bool /*high*/) {}
};

class Machine {
  public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Power-on state: clock 0, GPIO, SPI0 and panel as at power-on, no line held, logs and
    // counters cleared, no wake-up or input watch asked for, delays unpaced, idle polling
    // skipped. Observers and the logging switch stay.
    void reset();

    // ---- The program's side (what a front door calls) ----

    // GPIO: a line's function in the bcm2835 numbering (input 0, output 1, alternate 0 is 4),
    // or just its direction.
    void setFunction(uint8_t pin, uint8_t function);
    void setDirection(uint8_t pin, bool output) {
        setFunction(pin, output ? kFunctionOutput : kFunctionInput);
    }
    // Sets an output latch: any non-zero value drives the line high (logged as passed).
    void writeLine(uint8_t pin, uint8_t value);
    // The level a read returns: an output its latch, an input the level outside (pull-ups,
    // held keys, lines held from outside).
    bool readLine(uint8_t pin);
    // The program pauses for ms milliseconds of virtual time. Wake-ups on the way are told when
    // the delay is over, or with wakeOnTime at their own moment (for a door whose kernel
    // timestamps what happens meanwhile).
    void delayMs(unsigned ms, bool wakeOnTime = false);
    // The program waits in the kernel (a poll on a descriptor) for ns nanoseconds: time passes
    // as in a delay, wake-ups told at their own moment, but it is no pause of the program's, so
    // observers hear only its ticks.
    void waitNs(uint64_t ns);

    // SPI0: begin puts GPIO 7-11 into alternate function 0 and resets the controller; end
    // makes them inputs again. Settings in the bcm2835 numbering (bit order 1 = MSB first,
    // modes 0-3, chip select 0, 1, 2 = none, 3 = both).
    void spiBegin();
    void spiEnd();
    void spiSetBitOrder(uint8_t order);
    void spiSetDataMode(uint8_t mode);
    void spiSetClockDivider(uint16_t divider);
    void spiChipSelect(uint8_t cs);
    void spiSetChipSelectPolarity(uint8_t cs, bool activeHigh);
    // One byte in a frame of its own; the panel sends nothing back (0).
    uint8_t spiTransfer(uint8_t value);
    // length bytes in one frame: chip select asserted once for all of them. receive gets zeros
    // and may be transmit itself.
    void spiTransfer(const uint8_t* transmit, uint8_t* receive, uint32_t length);
    // Bytes handed over while the program cannot reach SPI0: counted and logged as not
    // reached, never sent, no time spent; receive gets zeros.
    void spiDrop(const uint8_t* transmit, uint8_t* receive, uint32_t length);
    // A call the machine does not see itself (the library's start and close, refused
    // settings), for the call log.
    void logCall(Call call, uint32_t a, uint32_t b = 0) { record(gate_.enter(), call, a, b); }

    // ---- Outside the program ----

    uint64_t nowNs() const { return gate_.view().now; }
    // A delay passes tick by tick, so that observers hear every tick (for pacing and views).
    void setPacedDelays(bool paced) { pacedDelays_ = paced; }
    bool pacedDelays() const { return pacedDelays_; }
    // While the program does nothing but poll lines whose levels nothing can change before the
    // next wake-up or tick, whole rounds of its polling pass at once: the clock moves on by
    // whole rounds, so that the read that reaches the wake-up or tick comes at the same time and
    // on the same line as it would read by read. On unless turned off; never while delays are
    // paced or the logs are kept.
    void setSkippingIdlePolling(bool on) { skipIdlePolling_ = on; }
    // onWake once the clock reaches ns (one wake-up at a time: a later call replaces it).
    void wakeAt(uint64_t ns) {
        wakeNs_ = ns;
        refreshNextCheck();
    }
    void cancelWake() { wakeAt(kNever); }
    // The wake-up asked for; UINT64_MAX when there is none.
    uint64_t wakeNs() const { return wakeNs_; }
    // onInputRead at the next read of a line that is an input.
    void watchNextInputRead() { inputReadWatched_ = true; }
    void addObserver(MachineObserver* observer);
    void removeObserver(MachineObserver* observer);

    // The level a line sees from outside the SoC (what an input reads); observers hear of a
    // change.
    void setExternalLevel(uint8_t pin, bool high);
    // Holds (line low) or releases an input, by its index in kInputLines.
    void holdInput(std::size_t input, bool held);
    // The same from any thread (a view's keys); it adds to what holdInput does.
    void holdInputFromOutside(std::size_t input, bool held);

    // The panel for its listeners and its flush: that passes the gate as the program's calls do.
    PanelController& panel() { return gate_.enter().panel; }
    bool backlightOn() const {
        const State& state = gate_.view();
        return state.gpio.isOutput(kBacklightPin) && state.gpio.latch(kBacklightPin);
    }
    GlassImage glass() const { return renderGlass(gate_.view().panel, backlightOn()); }
    // Whether SPI0 was started since power-on.
    bool spiEverStarted() const { return gate_.view().spiEverStarted; }
    Statistics statistics() const {
        const State& state = gate_.view();
        return {state.now, state.bytesSent, state.bytesReached, state.spi.clockDivider()};
    }

    // Logs grow without bound while logging is on; a long program run keeps it off.
    void setLogging(bool on) { logging_ = on; }
    const std::vector<ByteRecord>& byteLog() const { return gate_.view().byteLog; }
    const std::vector<CallRecord>& callLog() const { return gate_.view().callLog; }
    void clearLogs();

  private:
    // What the program's calls and the outside change: reached only through gate_.
    struct State {
        uint64_t now = 0;
        GpioBlock gpio;
        Spi0 spi;
        PanelController panel;
        bool resetLineHigh = true;
        bool spiEverStarted = false;
        std::vector<ByteRecord> byteLog;
        std::vector<CallRecord> callLog;
        uint64_t bytesSent = 0;
        uint64_t bytesReached = 0;
    };

    // One SPI setting: logged, applied, and one register access of time.
    template <typename Apply>
    void spiSetting(Call call, uint32_t a, uint32_t b, Apply apply) {
        State& state = gate_.enter();
        record(state, call, a, b);
        apply(state.spi);
        advance(state, kRegisterAccessNs);
    }
    static constexpr uint64_t kNever = UINT64_MAX;

    // Moves the clock on; wake-ups and ticks happen as it passes them.
    void advance(State& state, uint64_t ns) {
        state.now += ns;
        if (state.now >= nextCheckNs_) [[unlikely]] {
            catchUp(state);
        }
    }
    void catchUp(State& state);
    // ns of time passing, tick by tick when delays are paced, stopping at the wake-up if asked.
    void pass(State& state, uint64_t ns, bool wakeOnTime);
    void record(State& state, Call call, uint32_t a, uint32_t b) const {
        if (logging_) {
            state.callLog.push_back({call, a, b, state.now});
        }
    }
    void skipIdleRounds(State& state, uint8_t pin, bool level);
    void refreshNextCheck() { nextCheckNs_ = wakeNs_ < nextTickNs_ ? wakeNs_ : nextTickNs_; }
    template <typename Notify>
    void notify(Notify call);

    void updateResetLine(State& state);
    static bool panelSelected(const State& state);
    void sendByte(State& state, uint8_t value, bool selected);
    // The protocol note for a clock above the panel's rated write cycle.
    static void noteFastClock(State& state);

    EntryGate<State> gate_;
    std::atomic<uint64_t> heldFromOutside_{0};  // pins held low by a view

    uint64_t nextTickNs_ = kTickNs;
    uint64_t wakeNs_ = kNever;
    uint64_t nextCheckNs_ = kTickNs;
    bool pacedDelays_ = false;
    bool inputReadWatched_ = false;
    std::vector<MachineObserver*> observers_;

    bool skipIdlePolling_ = true;
    uint64_t pollingHeldFromOutside_ = 0;  // what a view held while the reads were recorded

    bool logging_ = false;
};

}  // namespace boardsim
