// SPDX-License-Identifier: MIT
#include "simulated_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board.h"
#include "distinct_outputs.h"
#include "ending_signals.h"
#include "link_rule.h"
#include "message.h"
#include "output_file.h"
#include "png_file.h"
#include "quoted.h"

namespace boardsim {

namespace {

constexpr int kSettingsErrorStatus = 2;
// A pause this long or longer ends a stage.
constexpr unsigned kLongPauseMs = 1000;

// The first ending signal (Ctrl-C, SIGTERM, SIGHUP, SIGUSR1, ...) ends the run at the board's
// next tick as BOARDSIM_END would: final snapshot, outputs completed, status 0. One that comes
// when the end was asked for already (a second Ctrl-C, or one after a view was closed) ends a
// program that no longer calls the board in the usual way at once, as does a fault: the
// outputs' temporaries are removed and the signal takes its usual course. Only
// async-signal-safe calls here.
void dieOfSignal(int signal) {
    removeTemporariesNow();
    ::signal(signal, SIG_DFL);
    // A fault repeats when the handler returns; any other signal is sent again.
    if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) {
        ::raise(signal);
    }
}

void endRunOnSignal(int signal) {
    if (!theRun().requestEnd()) {
        dieOfSignal(signal);
    }
}

// Installed when the run starts, for the signals that still have their usual action (one that
// is ignored, as nohup does with SIGHUP, or handled by the program stays so); a live view puts
// its own over them while it is up, and gives these back for what comes after its first signal.
void handleEndingSignals() {
    const auto take = [](int signal, void (*handler)(int)) {
        struct sigaction found {};
        if (::sigaction(signal, nullptr, &found) != 0 || found.sa_handler != SIG_DFL ||
            (found.sa_flags & SA_SIGINFO) != 0) {
            return;
        }
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        action.sa_handler = handler;
        ::sigaction(signal, &action, nullptr);
    };
    for (const int signal : kEndingSignals) {
        take(signal, endRunOnSignal);
    }
    for (const int signal : kFatalSignals) {
        take(signal, dieOfSignal);
    }
}

}  // namespace

SimulatedRun::SimulatedRun(Machine& machine) : machine_(machine) {
    endHandler_ = [](int status) { std::exit(status); };
    machine_.addObserver(this);
    machine_.watchNextInputRead();
}

void SimulatedRun::reset() {
    closeTrace();
    machine_.reset();
    machine_.setLogging(true);
    machine_.watchNextInputRead();
    settings_ = Settings{};
    settings_.out.clear();
    settingsFixed_ = true;
    processRun_ = false;
    runStarted_ = false;
    stagesEnded_ = 0;
    stageNamesTaken_.clear();
    events_.clear();
    nextEvent_ = 0;
    snapshotCount_ = 0;
    snapshotDigits_ = 0;
    snapshotNames_.clear();
    keepSnapshots_ = true;
    snapshots_.clear();
    outputFailed_ = false;
    runEnded_ = false;
    endRequested_.store(false, std::memory_order_relaxed);
    endHandler_ = [](int) {};
    observers_.clear();
}

void SimulatedRun::configure(const Settings& settings) {
    settings_ = settings;
    settingsFixed_ = true;
    machine_.setPacedDelays(settings_.realtime);
}

const Settings& SimulatedRun::fixSettings() {
    if (!settingsFixed_) {
        std::string error;
        if (!readSettings([](const char* name) { return std::getenv(name); }, settings_, error)) {
            message(error);
            std::exit(kSettingsErrorStatus);
        }
        settingsFixed_ = true;
        machine_.setPacedDelays(settings_.realtime);
    }
    return settings_;
}

bool SimulatedRun::start() {
    fixSettings();
    if (!runStarted_) {
        if (!openOutputs()) {
            return false;
        }
        runStarted_ = true;
    }
    return true;
}

bool SimulatedRun::openOutputs() {
    // A reader of an output that goes away (the trace piped into head, say) fails that output,
    // not the whole run.
    if (processRun_) {
        std::signal(SIGPIPE, SIG_IGN);
    }
    const auto failed = [this](const std::string& what) {
        message(what);
        if (processRun_) {
            std::exit(kSettingsErrorStatus);
        }
        return false;
    };
    if (std::string error; !checkDistinctOutputs(settings_, error)) {
        return failed(error);
    }
    if (!settings_.out.empty()) {
        if (std::string why; !linksMayBeFollowed(settings_.out, why)) {
            return failed("BOARDSIM_OUT: cannot use the folder " + quoted(settings_.out) + ": " +
                          why);
        }
        // Error codes throughout: a folder the system will not let the run examine (no search
        // right on a parent, a loop of links, a name too long) is a setting that cannot be met.
        std::error_code made;
        std::filesystem::create_directories(settings_.out, made);
        std::error_code examined;
        if (!std::filesystem::is_directory(settings_.out, examined)) {
            const std::error_code& error = made ? made : examined;
            return failed("BOARDSIM_OUT: cannot create the folder " + quoted(settings_.out) + ": " +
                          (error ? error.message() : "a file of that name is in the way"));
        }
    }
    if (!settings_.trace.empty()) {
        std::string why;
        if (!traceFile_.open(settings_.trace, why)) {
            return failed("BOARDSIM_TRACE: cannot open " + quoted(settings_.trace) + ": " + why);
        }
        trace_ = std::make_unique<PanelTrace>(traceFile_.stream());
        machine_.panel().addListener(trace_.get());
    }
    // Before the view's, which it keeps as the handling from before.
    if (processRun_) {
        handleEndingSignals();
    }
    // Before the exit hook, so that at exit the run ends before the watching does.
    std::string why;
    if (!startWatching(*this, why)) {
        return failed(why);
    }
    if (processRun_ && !exitHookInstalled_) {
        exitHookInstalled_ = true;
        std::atexit([] { theRun().atProcessExit(); });
    }
    wallStart_ = std::chrono::steady_clock::now();
    return true;
}

void SimulatedRun::close() {
    if (machine_.spiEverStarted()) {
        finishRun();
    }
}

void SimulatedRun::closeTrace() {
    const int failure = trace_ ? trace_->failure() : 0;
    if (trace_) {
        machine_.panel().removeListener(trace_.get());
        trace_.reset();
    }
    if (!traceFile_.isOpen()) {
        return;
    }
    std::string why = failure != 0 ? std::strerror(failure) : "";
    if (failure != 0) {
        traceFile_.discard();
    }
    if (failure != 0 || !traceFile_.commit(why)) {
        message("cannot write the trace " + quoted(settings_.trace) + ": " + why);
        outputFailed_ = true;
    }
}

void SimulatedRun::onDelay(unsigned ms) {
    if (ms >= kLongPauseMs) {
        endStage(StageMoment::Pause);
    }
}

void SimulatedRun::onDelayEnd(uint64_t ns) {
    tellTime(ns);
}

void SimulatedRun::onInputRead(uint8_t) {
    const uint64_t now = machine_.nowNs();
    endStage(StageMoment::FirstInputRead);
    events_.clear();
    for (const KeyPress& press : settings_.keys) {
        events_.push_back({now + press.startMs * kNsPerMs, Event::Press, press.input});
        events_.push_back({now + press.releaseMs() * kNsPerMs, Event::Release, press.input});
    }
    if (const std::optional<uint64_t> endMs = settings_.runEndMs()) {
        events_.push_back({now + *endMs * kNsPerMs, Event::End, 0});
    }
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        return a.ns != b.ns ? a.ns < b.ns : a.kind < b.kind;
    });
    nextEvent_ = 0;
    playDueEvents(now);  // what is due at once
}

void SimulatedRun::onWake(uint64_t ns) {
    playDueEvents(ns);
}

void SimulatedRun::playDueEvents(uint64_t reached) {
    while (!runEnded_ && nextEvent_ < events_.size() && events_[nextEvent_].ns <= reached) {
        const Event event = events_[nextEvent_++];
        pace(event.ns);
        playEvent(event);
    }
    if (!runEnded_ && nextEvent_ < events_.size()) {
        machine_.wakeAt(events_[nextEvent_].ns);
    }
}

void SimulatedRun::onTick(uint64_t ns) {
    pace(ns);
    tellTime(ns);
    if (endRequested_.load(std::memory_order_relaxed) && !runEnded_) {
        endRun(0);
    }
}

// By index, with no copy (this runs at every tick): an observer may add another while it is
// told, and none removes itself on the clock.
void SimulatedRun::tellTime(uint64_t ns) {
    for (std::size_t at = 0; at < observers_.size(); ++at) {
        observers_[at]->onTime(ns);
    }
}

void SimulatedRun::pace(uint64_t ns) {
    if (settings_.realtime) {
        std::this_thread::sleep_until(wallStart_ + std::chrono::nanoseconds(ns));
    }
}

void SimulatedRun::playEvent(const Event& event) {
    switch (event.kind) {
        case Event::Press:
            machine_.holdInput(event.input, true);
            for (BoardObserver* observer : std::vector(observers_)) {
                observer->onScriptedPress(event.input, event.ns);
            }
            break;
        case Event::Release:
            takeSnapshot(std::string(kInputLines[event.input].name) + "-held",
                         SnapshotKind::Release);
            machine_.holdInput(event.input, false);
            for (BoardObserver* observer : std::vector(observers_)) {
                observer->onScriptedRelease(event.input, event.ns);
            }
            break;
        case Event::End:
            endRun(0);
            break;
    }
}

void SimulatedRun::endStage(StageMoment moment) {
    const std::optional<StageEnd> names =
        settings_.stages.end(moment, stagesEnded_ + 1, stageNamesTaken_);
    if (names) {
        ++stagesEnded_;
        takeSnapshot(
            names->snapshot,
            moment == StageMoment::Pause ? SnapshotKind::Pause : SnapshotKind::FirstInputRead,
            names->nextReport);
    }
}

namespace {

// "007-", number with digits digits.
std::string numberPrefix(std::size_t number, std::size_t digits) {
    std::string text = std::to_string(number);
    text.insert(0, digits > text.size() ? digits - text.size() : 0, '0');
    return text + "-";
}

}  // namespace

void SimulatedRun::takeSnapshot(std::string_view name, SnapshotKind kind, std::string nextStage) {
    // As many digits as the snapshots the run expects need, two at least, so that the names
    // sort in the order taken: one per named stage and scripted press, and the final one. A
    // program that pauses more often than it names stages (numbered stages) may take more: the
    // snapshots taken so far are then numbered anew with a digit more.
    if (snapshotDigits_ == 0) {
        const std::size_t expected = settings_.stages.named() + settings_.keys.size() + 1;
        snapshotDigits_ = std::max<std::size_t>(2, std::to_string(expected).size());
    }
    const std::size_t number = ++snapshotCount_;
    if (const std::size_t needed = std::to_string(number).size(); needed > snapshotDigits_) {
        renumberSnapshots(needed);
    }
    snapshotNames_ += name;
    snapshotNames_ += '/';
    Snapshot snapshot{numberPrefix(number, snapshotDigits_) + std::string(name), machine_.nowNs(),
                      machine_.glass(), kind, std::move(nextStage)};
    std::string path;
    // Files only once the library has started and the output folder is known to be there.
    if (runStarted_ && !settings_.out.empty()) {
        path = settings_.out + "/" + snapshot.name + ".png";
        std::string error;
        if (!writePng(path, snapshot.image, error, OutputNaming::ByRun)) {
            message("cannot write the snapshot " + error);
            outputFailed_ = true;
        }
    }
    const Snapshot* taken = &snapshot;
    if (keepSnapshots_) {
        snapshots_.push_back(std::move(snapshot));
        taken = &snapshots_.back();
    }
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onSnapshot(*taken, path);
    }
}

void SimulatedRun::renumberSnapshots(std::size_t digits) {
    const bool files = runStarted_ && !settings_.out.empty();
    std::size_t number = 0;
    for (std::size_t at = 0, end = 0; (end = snapshotNames_.find('/', at)) != std::string::npos;
         at = end + 1) {
        ++number;
        const std::string_view name = std::string_view(snapshotNames_).substr(at, end - at);
        const std::string renamed = numberPrefix(number, digits) + std::string(name);
        if (files) {
            const std::string from = settings_.out + "/" + numberPrefix(number, snapshotDigits_) +
                                     std::string(name) + ".png";
            const std::string to = settings_.out + "/" + renamed + ".png";
            // A snapshot that could not be written is missing, and was said so then.
            if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
                message("cannot number the snapshot " + quoted(from) + " anew as " + quoted(to) +
                        ": " + std::strerror(errno));
                outputFailed_ = true;
            }
        }
        if (keepSnapshots_ && number <= snapshots_.size()) {
            snapshots_[number - 1].name = renamed;
        }
    }
    snapshotDigits_ = digits;
}

void SimulatedRun::finishRun() {
    if (runEnded_) {
        return;
    }
    runEnded_ = true;
    const uint64_t now = machine_.nowNs();
    machine_.panel().flush(now);
    takeSnapshot("final", SnapshotKind::Final);
    closeTrace();
    for (BoardObserver* observer : std::vector(observers_)) {
        observer->onRunEnd(now);
    }
    machine_.cancelWake();
}

void SimulatedRun::endRun(int status) {
    if (runEnded_) {
        return;
    }
    finishRun();
    // Outputs that could not be written make the run a failure.
    endHandler_(outputFailed_ ? 1 : status);
}

void SimulatedRun::atProcessExit() {
    if (machine_.spiEverStarted()) {
        finishRun();
    }
    closeTrace();
}

void SimulatedRun::addObserver(BoardObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void SimulatedRun::removeObserver(BoardObserver* observer) {
    std::erase(observers_, observer);
}

}  // namespace boardsim
