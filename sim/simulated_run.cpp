// The run around the program: settings, outputs, the key script, snapshots and the end.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "simulated_board.h"

namespace boardsim {

namespace {

// Runs the board from its settings to its end. startRun prepares the output folder, the trace, the
// watching and the exit hook, and the first input read anchors the key script to the virtual clock
// now_. From then on catchUp plays the script events that are due and, past a tick boundary, calls
// the observers and looks for a requested end; nextCheckNs_ holds the earliest time at which
// either has work. endRun and atProcessExit both go through finishRun, which runEnded_ lets
// through once, so the final snapshot and the closing of outputs are not repeated. Settings must
// be in place before startRun reads them.
constexpr uint64_t kNsPerMs = 1'000'000;
constexpr int kSettingsErrorStatus = 2;

// Ctrl-C or SIGTERM ends the run at the board's next tick as BOARDSIM_END would: final snapshot,
// outputs closed, status 0. The handler is good for one signal only, so a second one ends a
// program that no longer calls the board in the usual way.
void endRunOnSignal(int) {
    requestEnd();
}

void endRunOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = endRunOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void SimulatedBoard::reset() {
    // Closed first, while settings_ still names the trace for an error message; a failure recorded
    // here is cleared further down.
    closeTrace();
    powerOn();
    clearLogs();
    logging_ = true;
    bytesSent_ = bytesReached_ = 0;
    settings_ = Settings{};
    // With an empty folder name takeSnapshot keeps its pictures in memory only.
    settings_.out.clear();
    settingsFixed_ = true;
    processRun_ = false;
    runStarted_ = broughtUp_ = false;
    spiMapped_ = true;
    spiFaultReported_ = false;
    firstReadNs_.reset();
    longPauses_ = 0;
    events_.clear();
    nextEvent_ = 0;
    nextTickNs_ = kTickNs;
    snapshotCount_ = 0;
    snapshots_.clear();
    outputFailed_ = false;
    runEnded_ = false;
    endRequested_.store(false, std::memory_order_relaxed);
    endHandler_ = [](int) {};
    observers_.clear();
    refreshNextCheck();
}

void SimulatedBoard::configure(const Settings& settings) {
    settings_ = settings;
    settingsFixed_ = true;
}

void SimulatedBoard::fixSettings() {
    // Once reset or configure has set settingsFixed_, the environment is no longer consulted.
    if (settingsFixed_) {
        return;
    }
    std::string error;
    if (!readSettings([](const char* name) { return std::getenv(name); }, settings_, error)) {
        message(error);
        std::exit(kSettingsErrorStatus);
    }
    settingsFixed_ = true;
}

bool SimulatedBoard::startRun() {
    // In a process run a failure ends the program with the settings status; otherwise startRun
    // returns false and leaves the decision to its caller.
    const auto failed = [this](const std::string& what) {
        message(what);
        if (processRun_) {
            std::exit(kSettingsErrorStatus);
        }
        return false;
    };
    if (!settings_.out.empty()) {
        std::error_code error;
        std::filesystem::create_directories(settings_.out, error);
        // The folder itself decides, not the return value, because create_directories also returns
        // false for a folder that already exists.
        if (!std::filesystem::is_directory(settings_.out)) {
            return failed("BOARDSIM_OUT: cannot create the folder \"" + settings_.out +
                          "\": " + (error ? error.message() : "a file of that name is in the way"));
        }
    }
    if (!settings_.trace.empty()) {
        traceFile_ = std::fopen(settings_.trace.c_str(), "w");
        if (traceFile_ == nullptr) {
            return failed("BOARDSIM_TRACE: cannot open \"" + settings_.trace +
                          "\": " + std::strerror(errno));
        }
        trace_ = std::make_unique<PanelTrace>(traceFile_);
        panel_.addListener(trace_.get());
    }
    // Before the exit hook, so that at exit the run ends before the watching does.
    std::string why;
    if (!startWatching(why)) {
        return failed(why);
    }
    // An atexit hook cannot be withdrawn, so reset leaves exitHookInstalled_ alone and a second
    // run does not register another.
    if (processRun_ && !exitHookInstalled_) {
        exitHookInstalled_ = true;
        std::atexit([] { theBoard().atProcessExit(); });
        if (settings_.view == View::None) {
            endRunOnInterrupt();  // a view handles the signals itself
        }
    }
    // Taken last, so that the setup above does not count against the real-time pacing measured
    // from here.
    wallStart_ = std::chrono::steady_clock::now();
    return true;
}

void SimulatedBoard::closeTrace() {
    if (trace_) {
        // The panel must let go of the listener before it is destroyed, and the listener goes
        // before the file it was built on.
        panel_.removeListener(trace_.get());
        trace_.reset();
    }
    if (traceFile_ != nullptr) {
        // fclose writes out what is still buffered, so a full disk may show only here.
        if (std::fclose(traceFile_) != 0) {
            message("cannot write the trace \"" + settings_.trace + "\": " + std::strerror(errno));
            outputFailed_ = true;
        }
        traceFile_ = nullptr;
    }
}

void SimulatedBoard::firstInputRead() {
    firstReadNs_ = now_;
    takeSnapshot("key-map");
    events_.clear();
    for (const KeyPress& press : settings_.keys) {
        // Script times count from the first input read: with that read at 1200 ms, a press at 500
        // ms falls due at 1700 ms.
        events_.push_back({now_ + press.startMs * kNsPerMs, Event::Press, press.input});
        events_.push_back({now_ + press.releaseMs() * kNsPerMs, Event::Release, press.input});
    }
    if (const std::optional<uint64_t> endMs = settings_.runEndMs()) {
        events_.push_back({now_ + *endMs * kNsPerMs, Event::End, 0});
    }
    // Events at the same time play in the order of their kinds; equal kinds keep the order of the
    // script.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        return a.ns != b.ns ? a.ns < b.ns : a.kind < b.kind;
    });
    nextEvent_ = 0;
    catchUp();  // what is due at once
}

void SimulatedBoard::catchUp() {
    const uint64_t reached = now_;
    // runEnded_ is tested before each event because playing an End event must stop those behind
    // it.
    while (!runEnded_ && nextEvent_ < events_.size() && events_[nextEvent_].ns <= reached) {
        const Event event = events_[nextEvent_++];
        pace(event.ns);
        playEvent(event);
    }
    if (reached >= nextTickNs_) {
        tick();
    }
    refreshNextCheck();
}

void SimulatedBoard::tick() {
    // The next multiple strictly after now_: with a tick of 10, 37 gives 40 and 40 gives 50.
    // Several ticks passed in one step lead to a single round.
    nextTickNs_ = (now_ / kTickNs + 1) * kTickNs;
    pace(now_);
    // Loops over a copy, so an observer may add or remove observers during its call; one removed
    // meanwhile is still called in this round.
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onTime(now_);
    }
    // Looked at after the observers, so an end requested during their calls takes effect in this
    // same tick.
    if (endRequested_.load(std::memory_order_relaxed) && !runEnded_) {
        endRun(0);
    }
}

void SimulatedBoard::pace(uint64_t ns) {
    if (settings_.realtime) {
        // Waiting for an absolute time keeps small delays from adding up; a time already past
        // returns at once.
        std::this_thread::sleep_until(wallStart_ + std::chrono::nanoseconds(ns));
    }
}

void SimulatedBoard::refreshNextCheck() {
    // After the end of the run only ticks remain; script events left over no longer count.
    nextCheckNs_ = nextTickNs_;
    if (!runEnded_ && nextEvent_ < events_.size()) {
        nextCheckNs_ = std::min(nextCheckNs_, events_[nextEvent_].ns);
    }
}

void SimulatedBoard::playEvent(const Event& event) {
    switch (event.kind) {
        case Event::Press:
            holdInput(event.input, true);
            break;
        case Event::Release:
            // Taken before the key is let go, so that the picture shows the glass with it held.
            takeSnapshot(std::string(kInputLines[event.input].name) + "-held");
            holdInput(event.input, false);
            break;
        case Event::End:
            endRun(0);
            break;
    }
}

void SimulatedBoard::takeSnapshot(std::string_view name) {
    char number[16];
    std::snprintf(number, sizeof number, "%02u-", ++snapshotCount_);
    Snapshot snapshot{number + std::string(name), now_, glass()};
    std::string path;
    // Files only once the library has started and the output folder is known to be there.
    if (runStarted_ && !settings_.out.empty()) {
        path = settings_.out + "/" + snapshot.name + ".png";
        std::string error;
        if (!writePng(path, snapshot.image, error)) {
            message("cannot write the snapshot \"" + path + "\": " + error);
            outputFailed_ = true;
        }
    }
    snapshots_.push_back(std::move(snapshot));
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onSnapshot(snapshots_.back(), path);
    }
}

void SimulatedBoard::finishRun() {
    if (runEnded_) {
        return;
    }
    // Set before anything else, so that a call coming back here from an observer returns at once.
    runEnded_ = true;
    // Flushed while the trace still listens and before the final picture is taken.
    panel_.flush(now_);
    takeSnapshot("final");
    closeTrace();
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onRunEnd(now_);
    }
    refreshNextCheck();
}

void SimulatedBoard::endRun(int status) {
    if (runEnded_) {
        return;
    }
    finishRun();
    // Outputs that could not be written make the run a failure.
    endHandler_(outputFailed_ ? 1 : status);
}

void SimulatedBoard::atProcessExit() {
    if (broughtUp_) {
        finishRun();
    }
    closeTrace();
}

void SimulatedBoard::addObserver(BoardObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void SimulatedBoard::removeObserver(BoardObserver* observer) {
    std::erase(observers_, observer);
}

}  // namespace boardsim
