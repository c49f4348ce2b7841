// The simulated board seen from outside the program: the API for tests, and the hooks for
// views, recordings and reports. The program itself reaches the board only through the
// bcm2835 functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "glass.h"
#include "panel_controller.h"
#include "settings.h"

namespace boardsim {

// ---- Costs of the simulated hardware in virtual time ----

// One GPIO register access (a read or write of one line, one SPI setting).
inline constexpr uint64_t kRegisterAccessNs = 200;
// The library's register work around each transfer call (FIFO clear, start, wait, stop); the
// bytes themselves take eight periods of the divided 250 MHz core clock each.
inline constexpr uint64_t kSpiTransferOverheadNs = 1000;
// Observers hear of the clock at most this often.
inline constexpr uint64_t kTickNs = 1'000'000;

// ---- Test API ----

// Power-on state of everything: clock 0, GPIO, SPI0, panel, logs, snapshots, settings to their
// defaults without reading the environment (and no output folder, so nothing is written);
// logging on; the run end only records itself (see setEndHandler). Observers are dropped.
void reset();
// Replaces the settings; bcm2835_init uses them instead of reading the environment.
void configure(const Settings& settings);
const Settings& settings();

uint64_t nowNs();

// One byte handed to the SPI controller by the program.
struct ByteRecord {
    uint8_t sent;  // as the program passed it
    uint8_t wire;  // as the panel sampled it (bit order, clock edge)
    bool data;     // level of the data/command line (GPIO 25): true = data, false = command
    bool reached;  // whether the panel's chip select was active, so that the panel took it
    uint64_t ns;   // virtual time at the start of the byte
    friend bool operator==(const ByteRecord&, const ByteRecord&) = default;
};

// A library call other than a transfer.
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

// Logs grow without bound while logging is on; a long program run keeps it off.
void setLogging(bool on);
const std::vector<ByteRecord>& byteLog();
const std::vector<CallRecord>& callLog();
void clearLogs();

PanelController& panel();
bool backlightOn();
GlassImage glass();

// The level a line sees from outside the SoC (what an input reads).
void setExternalLevel(uint8_t pin, bool high);
// Holds (line low) or releases an input, by its index in kInputLines.
void holdInput(std::size_t input, bool held);

// ---- The run ----

struct Snapshot {
    std::string name;  // e.g. "03-key-map"
    uint64_t ns;
    GlassImage image;
};
const std::vector<Snapshot>& snapshots();

// Called with the exit status when the run ends by its script or by request. The program's
// default is std::exit; after reset() it does nothing, and a test may throw from it to leave a
// loop that never returns.
void setEndHandler(std::function<void(int status)> handler);
bool runEnded();

// ---- Hooks for views, recordings and reports ----

class BoardObserver {
  public:
    virtual ~BoardObserver() = default;
    // Virtual time moved on (at most once per kTickNs, and at the end of each delay).
    virtual void onTime(uint64_t /*ns*/) {}
    // A snapshot was taken (the stages of the run begin with them); path is empty when no
    // files are written.
    virtual void onSnapshot(const Snapshot& /*snapshot*/, const std::string& /*path*/) {}
    // The run is over: by its end time, on request, at bcm2835_close or at process exit.
    virtual void onRunEnd(uint64_t /*ns*/) {}
};
void addObserver(BoardObserver* observer);
void removeObserver(BoardObserver* observer);

// From any thread: hold or release an input (a view's keys), and end the run as Ctrl-C would.
// They take effect in the program's thread at its next register access or tick.
void holdInputFromOutside(std::size_t input, bool held);
void requestEnd();

struct Statistics {
    uint64_t ns;            // virtual time since bcm2835_init
    uint64_t bytesSent;     // bytes the program handed to SPI0
    uint64_t bytesReached;  // of those, bytes the panel took
    uint32_t clockDivider;  // SPI clock divider in force
};
Statistics statistics();

// Messages of the simulator: "boardsim: " and the text on standard error. While held (a view
// owns the terminal), they wait and come out when released.
void message(std::string_view text);
void holdMessages(bool hold);

// Starts what the settings ask for to watch the run (report, recording, live view); defined
// with the views. False with error filled when it cannot start.
bool startWatching(std::string& error);
// An output of the run could not be written: the run ends with status 1.
void markOutputFailed();

}  // namespace boardsim
