// What a whole simulated run leaves behind for watching it afterwards: the recording and the
// report, checked against the snapshots and the trace of the same run; and the settings for
// watching that cannot be met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "child_process.h"
#include "gif_reader.h"
#include "gif_recorder.h"
#include "run_files.h"

namespace viewstest {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;

struct Counts {
    uint64_t bytes = 0, commands = 0;
};

// Panel bytes and commands as the trace tells them: a command byte, then its parameter bytes
// or, in brackets, the count of its data bytes.
Counts traceCounts(const std::string& trace) {
    Counts counts;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string time, command;
        words >> time >> command;
        if (command == "reset" || command == "note:") {
            continue;
        }
        ++counts.commands;
        ++counts.bytes;
        const std::size_t open = line.find('[');
        if (open != std::string::npos) {
            counts.bytes += std::stoull(line.substr(open + 1));
        } else {
            for (std::string parameter; words >> parameter;) {
                ++counts.bytes;
            }
        }
    }
    return counts;
}

struct Total {
    unsigned long long bytes = 0, commands = 0, pixels = 0, ms = 0;
};

// The report's last line: "total: N bytes, C commands, P pixels, T ms".
bool reportTotal(const std::string& report, Total& total) {
    const std::size_t at = report.rfind("\ntotal: ");
    return at != std::string::npos &&
           std::sscanf(report.c_str() + at,
                       "\ntotal: %llu bytes, %llu commands, %llu pixels, %llu ms", &total.bytes,
                       &total.commands, &total.pixels, &total.ms) == 4 &&
           report.ends_with(" ms\n");
}

class DefaultRun : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = freshFolder("default-run");
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = {{"BOARDSIM_OUT", (folder_ / "out").string()},
                       {"BOARDSIM_TRACE", (folder_ / "trace.txt").string()},
                       {"BOARDSIM_RECORD", (folder_ / "run.gif").string()}};
        options.stderrPath = (folder_ / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        ASSERT_EQ(run.wait(kRunTimeout), 0) << fileText(options.stderrPath);
    }
    static std::filesystem::path folder_;
};
std::filesystem::path DefaultRun::folder_;

TEST_F(DefaultRun, TheReportCountsWhatTheTraceShows) {
    const std::string report = fileText((folder_ / "out" / "report.txt").string());
    const Counts trace = traceCounts(fileText((folder_ / "trace.txt").string()));
    Total total;
    ASSERT_TRUE(reportTotal(report, total)) << report;
    EXPECT_EQ(total.bytes, trace.bytes);
    EXPECT_EQ(total.commands, trace.commands);

    // The stages in order, their bytes adding up to the total.
    const std::vector<std::string> stages{
        "bring-up",   "demonstration screen", "picture",     "key map",  "press UP", "press DOWN",
        "press LEFT", "press RIGHT",          "press PRESS", "press K1", "press K2", "press K3"};
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line) && line.rfind("stage ", 0) != 0) {
    }
    uint64_t bytes = 0;
    for (const std::string& stage : stages) {
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(line.rfind(stage + " ", 0), 0u) << line;
        const uint64_t stageBytes = std::stoull(line.substr(stage.size()));
        EXPECT_GT(stageBytes, 0u) << line;
        bytes += stageBytes;
    }
    EXPECT_EQ(bytes, trace.bytes);
    EXPECT_NE(report.find("\nprotocol notes: none\n"), std::string::npos) << report;
}

TEST_F(DefaultRun, TheRecordingShowsTheSnapshotsAndEndsOnTheFinalOne) {
    std::vector<ShownImage> images;
    std::string error;
    ASSERT_TRUE(readGif((folder_ / "run.gif").string(), images, error)) << error;
    const std::vector<ShownImage> frames = shownFrames(images);
    ASSERT_FALSE(frames.empty());

    // A frame at most every 20 ms of virtual time, and frames for the drawing of every stage.
    const std::string report = fileText((folder_ / "out" / "report.txt").string());
    Total total;
    ASSERT_TRUE(reportTotal(report, total)) << report;
    const int runCs = static_cast<int>(total.ms / 10);
    EXPECT_GE(frames.size(), 20u);
    EXPECT_LE(static_cast<int>(frames.size()), runCs / 2 + 2);
    // The delays add up to the run's virtual time and the hold of the last picture.
    int shownCs = 0;
    for (const ShownImage& frame : frames) {
        shownCs += frame.delayCs;
    }
    EXPECT_NEAR(shownCs, runCs + boardsim::GifRecorder::kFinalHoldCs, 1);

    const auto final = snapshot(folder_ / "out", "final");
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(frames.back().picture, *final) << describeDifference(frames.back().picture, *final);
    // Every snapshot of few colours stood on the glass long enough to be a frame, exactly.
    for (const char* name : {"demo-screen", "key-map", "UP-held", "K3-held"}) {
        SCOPED_TRACE(name);
        const auto image = snapshot(folder_ / "out", name);
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                [&](const ShownImage& frame) { return frame.picture == *image; }));
    }
}

TEST(WatchSettings, WhatCannotBeMetIsAClearErrorBeforeAnythingRuns) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        std::string message;
    };
    const auto folder = freshFolder("settings");
    std::filesystem::create_directories(folder / "blocked" / "report.txt");
    const std::vector<Case> cases{
        {"a recording that cannot be created",
         {{"BOARDSIM_RECORD", (folder / "missing" / "run.gif").string()}},
         2,
         "boardsim: BOARDSIM_RECORD: cannot create " + (folder / "missing" / "run.gif").string() +
             ": No such file or directory\n"},
        // A process of its own session has no controlling terminal.
        {"a terminal view without a terminal",
         {{"BOARDSIM_VIEW", "terminal"}, {"BOARDSIM_RECORD", (folder / "unseen.gif").string()}},
         2,
         "boardsim: BOARDSIM_VIEW=terminal needs a controlling terminal: /dev/tty: "},
        {"a window without a display",
         {{"BOARDSIM_VIEW", "window"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         2,
         "boardsim: BOARDSIM_VIEW=window: no display to open a window on"},
        // Found only at the end: the run fails.
        {"a report that cannot be written",
         {{"BOARDSIM_OUT", (folder / "blocked").string()}},
         1,
         "boardsim: report: cannot create " + (folder / "blocked" / "report.txt").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = c.env;
        options.env.emplace_back("BOARDSIM_KEYS", "");
        if (c.env.front().first != "BOARDSIM_OUT") {
            options.env.emplace_back("BOARDSIM_OUT", (folder / c.name).string());
        }
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        EXPECT_EQ(run.wait(kRunTimeout), c.status);
        const std::string err = fileText(options.stderrPath);
        // Libraries may have a word of their own to say first.
        EXPECT_TRUE(err.rfind(c.message, 0) == 0 || err.find("\n" + c.message) != std::string::npos)
            << err;
        if (c.status == 2) {
            EXPECT_EQ(fileText(options.stdoutPath), "");
        }
        // A recording asked for beside what failed is not left half made.
        EXPECT_FALSE(std::filesystem::exists(folder / "unseen.gif"));
    }
}

TEST(WatchSettings, AStartThatFailsLeavesNoRecordingAndNoReport) {
    const auto folder = freshFolder("no-root");
    ChildOptions options;
    options.argv = {LCD_DEMO_SIM};
    options.folder = LCD_SOURCE_DIR;
    options.env = {{"BOARDSIM_ROOT", "0"},
                   {"BOARDSIM_OUT", (folder / "out").string()},
                   {"BOARDSIM_RECORD", (folder / "run.gif").string()}};
    Child run;
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    EXPECT_EQ(run.wait(kRunTimeout), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "run.gif"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "report.txt"));
}

}  // namespace
}  // namespace viewstest
