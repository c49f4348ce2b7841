// SPDX-License-Identifier: MIT
// Watches a run as the settings ask: report.txt in the output folder, the GIF recording, and a
// live view that shows the glass and takes a person's key presses. These outputs are the
// watch's own: it opens, writes and completes them, and sees the run only as a WatchedRun.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "gif_recorder.h"
#include "message.h"
#include "output_file.h"
#include "quoted.h"
#include "run_report.h"
#include "simulated_run.h"
#include "view.h"
#include "view_guard.h"

namespace boardsim {

namespace {

using WallClock = std::chrono::steady_clock;

std::string pressStage(std::size_t input) {
    return "press " + std::string(kInputLines[input].name);
}

class RunWatch;
RunWatch& runWatch();

// The run watched, for the view's interrupt, which comes from a signal handler.
std::atomic<WatchedRun*> watchedRun{nullptr};

void endWatchedRun() {
    if (WatchedRun* run = watchedRun.load(std::memory_order_relaxed)) {
        run->requestEnd();
    }
}

class RunWatch final : public BoardObserver {
  public:
    bool start(WatchedRun& run, std::string& error) {
        stop();
        run_ = &run;
        watchedRun.store(&run, std::memory_order_relaxed);
        const Settings& asked = run.settings();
        if (!asked.out.empty()) {
            report_ = std::make_unique<RunReport>([&run] { return run.statistics().clockDivider; });
            // The first stage's drawing begins once the panel is switched on.
            report_->start("bring-up", run.nowNs());
            report_->announceStageAfter(command::kDisplayOn, asked.stages.firstReport());
            run.panel().addListener(report_.get());
            reportPath_ = asked.out + "/report.txt";
        }
        if (!asked.record.empty()) {
            std::string why;
            if (!recordFile_.open(asked.record, why)) {
                error = "BOARDSIM_RECORD: cannot create " + quoted(asked.record) + ": " + why;
                stop();
                return false;
            }
            recorder_ = std::make_unique<GifRecorder>();
            if (!recorder_->open(recordFile_.stream(), quoted(asked.record), why)) {
                error = "BOARDSIM_RECORD: " + why;
                abandon();
                return false;
            }
            recorder_->sample(run.nowNs(), run.glass());
        }
        if (asked.view != View::None) {
            if (!viewguard::begin(error, endWatchedRun)) {
                abandon();
                return false;
            }
            view_ = asked.view == View::Window ? openWindowView(error) : openTerminalView(error);
            if (!view_) {
                abandon();
                return false;
            }
            nextRefresh_ = WallClock::now();
        }
        run.addObserver(this);
        static const bool atExitInstalled = [] {
            std::atexit([] { runWatch().abandon(); });
            return true;
        }();
        (void)atExitInstalled;
        return true;
    }

    // For a run that never came to its end (its start failed): no recording and no report, as
    // it leaves no snapshots. Also at exit, after the board ended the run if it ever came up.
    void abandon() {
        if (recorder_) {
            recorder_->abandon();
        }
        stop();
    }

    void onTime(uint64_t ns) override {
        if (recorder_ && recorder_->due(ns)) {
            recorder_->sample(ns, run_->glass());
        }
        if (view_ && WallClock::now() >= nextRefresh_) {
            refreshView(ns);
        }
    }

    void onSnapshot(const Snapshot& snapshot, const std::string&) override {
        switch (snapshot.kind) {
            case SnapshotKind::Final:
                finalGlass_ = snapshot.image;
                break;
            case SnapshotKind::Pause:
                // The next stage's drawing begins after the pause.
                if (report_ && !snapshot.nextStage.empty()) {
                    report_->announceStage(snapshot.nextStage, snapshot.ns,
                                           RunReport::Until::ItsFirstCommand);
                }
                break;
            case SnapshotKind::FirstInputRead:
                // From here on the presses are the stages.
                firstReadNs_ = snapshot.ns;
                break;
            case SnapshotKind::Release:
                break;
        }
    }

    void onScriptedPress(std::size_t input, uint64_t ns) override {
        scriptHeld_.set(input);
        if (report_) {
            report_->announceStage(pressStage(input), ns);
        }
    }

    void onScriptedRelease(std::size_t input, uint64_t) override { scriptHeld_.reset(input); }

    void onRunEnd(uint64_t ns) override {
        // The view first, so that what waited on standard error comes out after it.
        view_.reset();
        viewguard::end();
        if (recorder_) {
            std::string error;
            if (!recorder_->finish(ns, finalGlass_ ? *finalGlass_ : run_->glass(), error)) {
                recordFile_.discard();
                fail("BOARDSIM_RECORD: " + error);
            } else if (!recordFile_.commit(error)) {
                fail("BOARDSIM_RECORD: cannot write " + quoted(recordFile_.path()) + ": " + error);
            }
        }
        if (report_) {
            report_->finish(ns);
            std::string error;
            if (!writeOutputFile(reportPath_, report_->text(), error, OutputNaming::ByRun)) {
                fail("report: " + error);
            }
        }
        stop();
    }

  private:
    void fail(const std::string& text) {
        message(text);
        run_->markOutputFailed();
    }

    // Lets go of everything without writing anything.
    void stop() {
        if (run_ == nullptr) {
            return;
        }
        run_->removeObserver(this);
        if (report_) {
            run_->panel().removeListener(report_.get());
        }
        report_.reset();
        recorder_.reset();
        recordFile_.discard();
        if (view_) {
            view_.reset();
            for (std::size_t input = 0; input < kInputLines.size(); ++input) {
                run_->holdInputFromOutside(input, false);
            }
        }
        viewguard::end();
        personHeld_.reset();
        scriptHeld_.reset();
        firstReadNs_.reset();
        finalGlass_.reset();
        watchedRun.store(nullptr, std::memory_order_relaxed);
        run_ = nullptr;
    }

    void refreshView(uint64_t ns) {
        const ViewInput input = view_->refresh(run_->glass(), scriptHeld_ | personHeld_);
        for (std::size_t at = 0; at < kInputLines.size(); ++at) {
            if (input.held[at] == personHeld_[at]) {
                continue;
            }
            run_->holdInputFromOutside(at, input.held[at]);
            if (input.held[at] && report_ && firstReadNs_) {
                report_->announceStage(pressStage(at), ns);
            }
        }
        personHeld_ = input.held;
        if (input.closed) {
            run_->requestEnd();
        }
        nextRefresh_ = WallClock::now() + view_->refreshInterval();
    }

    WatchedRun* run_ = nullptr;  // the run watched since the last start
    std::unique_ptr<RunReport> report_;
    std::string reportPath_;
    std::unique_ptr<GifRecorder> recorder_;
    OutputFile recordFile_;
    std::unique_ptr<LiveView> view_;
    WallClock::time_point nextRefresh_{};
    InputSet personHeld_;
    InputSet scriptHeld_;  // as the run announced its presses and releases
    std::optional<uint64_t> firstReadNs_;
    std::optional<GlassImage> finalGlass_;
};

// Never destroyed: the board may still call it from its exit handler.
RunWatch& runWatch() {
    static RunWatch& watch = *new RunWatch;
    return watch;
}

}  // namespace

bool startWatching(WatchedRun& run, std::string& error) {
    return runWatch().start(run, error);
}

}  // namespace boardsim
