// SPDX-License-Identifier: MIT
// The run around the program on the simulated board: its settings, the key script, the stages
// and their snapshots, the trace, and the end of the run. It watches the machine through the
// machine's observer hooks; a front door makes three calls besides: fixSettings and start when
// the library starts, close when it closes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "output_file.h"
#include "panel_trace.h"
#include "settings.h"

namespace boardsim {

// Why a snapshot was taken.
enum class SnapshotKind : uint8_t {
    Pause,           // a stage ended at a pause of a second or more
    FirstInputRead,  // a stage ended at the program's first read of an input
    Release,         // a scripted key is about to be released
    Final,           // the run is over
};

struct Snapshot {
    std::string name;  // e.g. "03-key-map"
    uint64_t ns;
    GlassImage image;
    SnapshotKind kind = SnapshotKind::Final;
    std::string nextStage;  // at a stage's end: the report's name of the stage that follows
};

// What the run tells those who watch it (views, recordings, reports, tests).
class BoardObserver {
  public:
    virtual ~BoardObserver() = default;
    // Virtual time moved on (at most once per kTickNs, and at the end of each delay).
    virtual void onTime(uint64_t /*ns*/) {}
    // A snapshot was taken (the stages of the run begin with them); path is empty when no
    // files are written.
    virtual void onSnapshot(const Snapshot& /*snapshot*/, const std::string& /*path*/) {}
    // The key script holds an input (by its index in kInputLines) from ns on, or lets it go at
    // ns, after the snapshot taken before its release. Those who show or count the presses hear
    // them here rather than reading the script again.
    virtual void onScriptedPress(std::size_t /*input*/, uint64_t /*ns*/) {}
    virtual void onScriptedRelease(std::size_t /*input*/, uint64_t /*ns*/) {}
    // The run is over: by its end time, on request, at the library's close or at process exit.
    virtual void onRunEnd(uint64_t /*ns*/) {}
};

// What those who watch a run and write outputs of their own (the report, the recording, a live
// view) may see and do of it. They are handed the run through this, and reach nothing else of
// the board: each output is opened, written and completed by its one owner.
class WatchedRun {
  public:
    virtual const Settings& settings() const = 0;
    virtual uint64_t nowNs() const = 0;
    virtual Statistics statistics() const = 0;
    // The panel, for listeners of its commands.
    virtual PanelController& panel() = 0;
    virtual GlassImage glass() const = 0;
    virtual void addObserver(BoardObserver* observer) = 0;
    virtual void removeObserver(BoardObserver* observer) = 0;
    // From any thread: hold or release an input (by its index in kInputLines).
    virtual void holdInputFromOutside(std::size_t input, bool held) = 0;
    // From any thread or a signal handler: end the run as Ctrl-C would. False when the end was
    // asked for already.
    virtual bool requestEnd() = 0;
    // An output of the watcher's could not be written: the run ends with status 1.
    virtual void markOutputFailed() = 0;

  protected:
    ~WatchedRun() = default;
};

class SimulatedRun final : public MachineObserver, public WatchedRun {
  public:
    explicit SimulatedRun(Machine& machine);
    SimulatedRun(const SimulatedRun&) = delete;
    SimulatedRun& operator=(const SimulatedRun&) = delete;

    // ---- What a front door calls ----

    // The settings, read from the environment at the first call unless a test gave them; a
    // malformed value ends the process with status 2.
    const Settings& fixSettings();
    // Opens the outputs and starts watching, once per run; false (and a message) when they
    // cannot be opened (a process run then ends with status 2).
    bool start();
    // The library closes: the run ends, if SPI0 was ever started.
    void close();

    // ---- Tests and hooks ----

    // A fresh run on a machine at power-on: settings to their defaults without reading the
    // environment (and no output folder, so nothing is written), logging on, snapshots kept, the
    // end only recorded (see setEndHandler), observers dropped.
    void reset();
    // Replaces the settings; start uses them instead of reading the environment.
    void configure(const Settings& settings);
    const Settings& settings() const override { return settings_; }
    // The snapshots taken so far, pictures and all, when they are kept: a run that a test set
    // up (reset) keeps them unless told otherwise; a process run keeps none, so that its memory
    // does not grow with its presses (each snapshot goes to its file and the observers).
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    void setKeepingSnapshots(bool on) { keepSnapshots_ = on; }
    // Called with the exit status when the run ends by its script or by request. The
    // process's default is std::exit; after reset() it does nothing, and a test may throw from
    // it to leave a loop that never returns.
    void setEndHandler(std::function<void(int)> handler) { endHandler_ = std::move(handler); }
    bool runEnded() const { return runEnded_; }
    void addObserver(BoardObserver* observer) override;
    void removeObserver(BoardObserver* observer) override;
    // From any thread or a signal handler: end the run as Ctrl-C would, at the machine's next
    // tick. False when the end was asked for already.
    bool requestEnd() override { return !endRequested_.exchange(true, std::memory_order_relaxed); }
    // An output of the run could not be written: the run ends with status 1.
    void markOutputFailed() override { outputFailed_ = true; }
    // The machine as its watchers see it.
    uint64_t nowNs() const override { return machine_.nowNs(); }
    Statistics statistics() const override { return machine_.statistics(); }
    PanelController& panel() override { return machine_.panel(); }
    GlassImage glass() const override { return machine_.glass(); }
    void holdInputFromOutside(std::size_t input, bool held) override {
        machine_.holdInputFromOutside(input, held);
    }
    // The end of the process: the final snapshot unless the board never came up.
    void atProcessExit();

  private:
    struct Event {
        enum Kind : uint8_t { Release, Press, End };  // the order at equal times
        uint64_t ns;
        Kind kind;
        std::size_t input;
    };

    // The machine's hooks.
    void onDelay(unsigned ms) override;
    void onDelayEnd(uint64_t ns) override;
    void onTick(uint64_t ns) override;
    void onWake(uint64_t ns) override;
    void onInputRead(uint8_t pin) override;

    bool openOutputs();
    void playDueEvents(uint64_t reached);
    void playEvent(const Event& event);
    void pace(uint64_t ns);
    void endStage(StageMoment moment);
    void takeSnapshot(std::string_view name, SnapshotKind kind, std::string nextStage = {});
    // Numbers the snapshots taken so far with digits digits, their files and all.
    void renumberSnapshots(std::size_t digits);
    void tellTime(uint64_t ns);
    void endRun(int status);
    void finishRun();
    void closeTrace();

    Machine& machine_;
    Settings settings_;
    bool settingsFixed_ = false;  // given by a test, or read once from the environment
    bool processRun_ = true;      // settings from the environment, ends the process
    bool runStarted_ = false;     // outputs opened by the first successful start
    bool exitHookInstalled_ = false;
    std::size_t stagesEnded_ = 0;
    std::vector<bool> stageNamesTaken_;
    std::vector<Event> events_;
    std::size_t nextEvent_ = 0;
    std::chrono::steady_clock::time_point wallStart_{};
    std::size_t snapshotCount_ = 0;
    std::size_t snapshotDigits_ = 0;  // of the numbers; 0 until the first snapshot
    // The names of the snapshots taken, without their numbers, each ended by a '/' (which no name
    // holds): few bytes a snapshot, for numbering them anew.
    std::string snapshotNames_;
    bool keepSnapshots_ = false;
    std::vector<Snapshot> snapshots_;
    bool outputFailed_ = false;
    bool runEnded_ = false;
    std::atomic<bool> endRequested_{false};
    std::function<void(int)> endHandler_;
    std::vector<BoardObserver*> observers_;
    OutputFile traceFile_;
    std::unique_ptr<PanelTrace> trace_;
};

// The one board of this process: its machine, and the run around it.
Machine& theMachine();
SimulatedRun& theRun();

// Starts what the run's settings ask for to watch it (report, recording, live view), which
// then owns those outputs; defined with the run's watch. False with error filled when it cannot
// start.
bool startWatching(WatchedRun& run, std::string& error);

}  // namespace boardsim
