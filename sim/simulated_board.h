// The simulated board itself: virtual clock, GPIO block, SPI0, the panel on its lines, and
// the run around the program (key script, snapshots, outputs, end). One instance serves the
// bcm2835 functions and the API of board.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "gpio_block.h"
#include "panel_controller.h"
#include "panel_trace.h"
#include "settings.h"
#include "spi0.h"

namespace boardsim {

class SimulatedBoard {
  public:
    SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // ---- The library ----
    int init();
    int close();
    void gpioFsel(uint8_t pin, uint8_t function);
    void gpioWrite(uint8_t pin, uint8_t value);
    uint8_t gpioLev(uint8_t pin);
    void delayMs(unsigned ms);
    int spiBegin();
    void spiEnd();
    void spiSetBitOrder(uint8_t order);
    void spiSetDataMode(uint8_t mode);
    void spiSetClockDivider(uint16_t divider);
    void spiChipSelect(uint8_t cs);
    void spiSetChipSelectPolarity(uint8_t cs, uint8_t active);
    uint8_t spiTransfer(uint8_t value);
    void spiTransfernb(const char* transmit, char* receive, uint32_t length);

    // ---- Tests and hooks ----
    void reset();
    void configure(const Settings& settings);
    const Settings& settings() const { return settings_; }
    uint64_t nowNs() const { return now_; }
    void setLogging(bool on) { logging_ = on; }
    const std::vector<ByteRecord>& byteLog() const { return byteLog_; }
    const std::vector<CallRecord>& callLog() const { return callLog_; }
    void clearLogs();
    PanelController& panel() { return panel_; }
    bool backlightOn() const;
    GlassImage glass() const { return renderGlass(panel_, backlightOn()); }
    void setExternalLevel(uint8_t pin, bool high) { gpio_.setExternal(pin, high); }
    void holdInput(std::size_t input, bool held);
    void holdInputFromOutside(std::size_t input, bool held);
    void requestEnd() { endRequested_.store(true, std::memory_order_relaxed); }
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    void setEndHandler(std::function<void(int)> handler) { endHandler_ = std::move(handler); }
    bool runEnded() const { return runEnded_; }
    void addObserver(BoardObserver* observer);
    void removeObserver(BoardObserver* observer);
    Statistics statistics() const;
    void markOutputFailed() { outputFailed_ = true; }
    // The end of the process: the final snapshot unless the board never came up.
    void atProcessExit();

  private:
    struct Event {
        enum Kind : uint8_t { Release, Press, End };  // the order at equal times
        uint64_t ns;
        Kind kind;
        std::size_t input;
    };

    void powerOn();
    void logCall(Call call, uint32_t a, uint32_t b = 0);
    // Moves the clock on; the run's events and ticks happen as it passes them.
    void advance(uint64_t ns) {
        now_ += ns;
        if (now_ >= nextCheckNs_) [[unlikely]] {
            catchUp();
        }
    }
    void catchUp();
    void tick();
    void pace(uint64_t ns);
    void refreshNextCheck();

    // Lines the panel sees.
    void updateResetLine();
    bool panelSelected() const;
    bool dataLevel() const { return gpio_.level(kDataCommandPin); }
    bool spiUsable();
    // One SPI setting call: logged always, applied only while the SPI block is mapped.
    template <typename Apply>
    void spiSetting(Call call, uint32_t a, uint32_t b, Apply apply) {
        logCall(call, a, b);
        if (spiUsable()) {
            apply();
            advance(kRegisterAccessNs);
        }
    }
    void sendByte(uint8_t value, bool selected);
    // A byte handed over while the SPI block is not mapped: counted and logged, never sent.
    void dropByte(uint8_t value);

    // The run: settings, outputs, script, snapshots, end.
    // Reads the environment once (a malformed value ends the process with status 2).
    void fixSettings();
    // Opens the outputs; false (and a message) when they cannot be.
    bool startRun();
    void firstInputRead();
    void playEvent(const Event& event);
    void takeSnapshot(std::string_view name);
    void endRun(int status);
    void finishRun();
    void closeTrace();

    static constexpr uint8_t kCe0Pin = 8;
    static constexpr uint8_t kMosiPin = 10;
    static constexpr uint8_t kSclkPin = 11;
    static constexpr uint8_t kBacklightPin = 24;
    static constexpr uint8_t kDataCommandPin = 25;
    static constexpr uint8_t kResetPin = 27;

    // Hardware.
    uint64_t now_ = 0;
    GpioBlock gpio_;
    Spi0 spi_;
    PanelController panel_;
    bool resetLineHigh_ = true;
    bool spiMapped_ = true;
    bool spiFaultReported_ = false;
    std::atomic<uint64_t> heldFromOutside_{0};  // pins held low by a view

    // Logs and counters.
    bool logging_ = false;
    std::vector<ByteRecord> byteLog_;
    std::vector<CallRecord> callLog_;
    uint64_t bytesSent_ = 0;
    uint64_t bytesReached_ = 0;

    // The run.
    Settings settings_;
    bool settingsFixed_ = false;  // given by a test, or read once from the environment
    bool processRun_ = true;      // settings from the environment, ends the process
    bool runStarted_ = false;     // outputs opened by the first successful bcm2835_init
    bool broughtUp_ = false;      // SPI started at least once
    bool exitHookInstalled_ = false;
    std::optional<uint64_t> firstReadNs_;
    unsigned longPauses_ = 0;
    std::vector<Event> events_;
    std::size_t nextEvent_ = 0;
    uint64_t nextTickNs_ = kTickNs;
    uint64_t nextCheckNs_ = kTickNs;
    std::chrono::steady_clock::time_point wallStart_{};
    unsigned snapshotCount_ = 0;
    std::vector<Snapshot> snapshots_;
    bool outputFailed_ = false;
    bool runEnded_ = false;
    std::atomic<bool> endRequested_{false};
    std::function<void(int)> endHandler_;
    std::vector<BoardObserver*> observers_;
    std::FILE* traceFile_ = nullptr;
    std::unique_ptr<PanelTrace> trace_;
};

// The one board of this process.
SimulatedBoard& theBoard();

}  // namespace boardsim
