// SPDX-License-Identifier: MIT
// What a whole simulated run leaves behind for watching it afterwards: the recording and the
// report, checked against the snapshots and the trace of the same run; and the settings for
// watching that cannot be met.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "child_process.h"
#include "file_text.h"
#include "gif_reader.h"
#include "gif_recorder.h"
#include "private_mount_namespace.h"
#include "run_files.h"

namespace viewstest {
namespace {

using testsupport::fileText;

using namespace std::chrono_literals;

// Starts the simulator as a child process with chosen environment settings, then judges it from
// outside: by its exit status, its error text and the files it left. The DefaultRun tests share
// one run, made once for the suite, and only read its folder; the other tests make a fresh folder
// and start children of their own. Report and trace are read as text and compared by their counts,
// the recording as frames compared with the PNG snapshots. The status is asked for before the
// files are read, since they are complete only once the child has ended. Waits are bounded by this
// timeout.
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
        // The second word tells the kind of line: a reset or a note sends no command, so it adds
        // to neither count.
        if (command == "reset" || command == "note:") {
            continue;
        }
        // The command byte is itself a panel byte, so it counts once in both.
        ++counts.commands;
        ++counts.bytes;
        const std::size_t open = line.find('[');
        if (open != std::string::npos) {
            // The number stops at the closing bracket. A line "5 2C [8]" gives 1 + 8 = 9 bytes and
            // one command.
            counts.bytes += std::stoull(line.substr(open + 1));
        } else {
            // The time and the command are already read from words, so what is left are the
            // parameters, one byte to a word: "5 2A 00 7F" gives 1 + 2 = 3 bytes.
            for (std::string parameter; words >> parameter;) {
                ++counts.bytes;
            }
        }
    }
    return counts;
}

// The fields are unsigned long long, not uint64_t as in Counts, because %llu in sscanf needs a
// pointer to exactly that type.
struct Total {
    unsigned long long bytes = 0, commands = 0, pixels = 0, ms = 0;
};

// The report's last line: "total: N bytes, C commands, P pixels, T ms".
bool reportTotal(const std::string& report, Total& total) {
    // Searching from the end finds the last such line. The leading newline ties the word to the
    // start of a line.
    const std::size_t at = report.rfind("\ntotal: ");
    // sscanf returns the number of values it converted and does not tell whether the text after
    // the last one matched, so the closing " ms" is checked apart. On false, total may be partly
    // filled.
    return at != std::string::npos &&
           std::sscanf(report.c_str() + at,
                       "\ntotal: %llu bytes, %llu commands, %llu pixels, %llu ms", &total.bytes,
                       &total.commands, &total.pixels, &total.ms) == 4 &&
           report.ends_with(" ms\n");
}

// One run serves both tests below, so they must not change its files. No key script is given here,
// and the tests expect the stages and snapshots of eight presses.
class DefaultRun : public testing::Test {
  protected:
    // GoogleTest calls this once, before the first test of the suite. It is static, so what the
    // tests need from it has to live in the static folder_.
    static void SetUpTestSuite() {
        // Held by pointer so that TearDownTestSuite can end its life, and remove the folder, at a
        // chosen moment instead of at program exit.
        folder_ = std::make_unique<testsupport::TemporaryFolder>(freshFolder("default-run"));
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = {{"BOARDSIM_OUT", (*folder_ / "out").string()},
                       {"BOARDSIM_TRACE", (*folder_ / "trace.txt").string()},
                       {"BOARDSIM_RECORD", (*folder_ / "run.gif").string()}};
        options.stderrPath = (*folder_ / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        // The outputs are worth reading only after a run that ended in time with status 0;
        // otherwise the child's error text is shown.
        ASSERT_EQ(run.wait(kRunTimeout), 0) << fileText(options.stderrPath);
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::unique_ptr<testsupport::TemporaryFolder> folder_;
};
std::unique_ptr<testsupport::TemporaryFolder> DefaultRun::folder_;

// Report and trace are two accounts of the same traffic, so their byte and command counts must
// agree exactly.
TEST_F(DefaultRun, TheReportCountsWhatTheTraceShows) {
    const std::string report = fileText((*folder_ / "out" / "report.txt").string());
    const Counts trace = traceCounts(fileText((*folder_ / "trace.txt").string()));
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
    // Skips everything up to and including the table's heading, which starts with "stage ", so the
    // next line read is the first stage. Without a heading this uses up the report, and the first
    // getline below fails the test.
    while (std::getline(lines, line) && line.rfind("stage ", 0) != 0) {
    }
    uint64_t bytes = 0;
    for (const std::string& stage : stages) {
        ASSERT_TRUE(std::getline(lines, line));
        // The space after the name makes it match whole: "press K1" would not accept a line for
        // "press K10".
        ASSERT_EQ(line.rfind(stage + " ", 0), 0u) << line;
        // The bytes are the first number after the name. For "picture  4096 ..." the text after
        // seven characters is "  4096 ..."; stoull skips the spaces and stops after 4096.
        const uint64_t stageBytes = std::stoull(line.substr(stage.size()));
        EXPECT_GT(stageBytes, 0u) << line;
        bytes += stageBytes;
    }
    // Equality with the trace shows that no traffic falls outside the listed stages or is counted
    // in two of them.
    EXPECT_EQ(bytes, trace.bytes);
    EXPECT_NE(report.find("\nprotocol notes: none\n"), std::string::npos) << report;
}

// Checks the recording in three ways: the number of frames, the time they are shown, and their
// pictures against the snapshots.
TEST_F(DefaultRun, TheRecordingShowsTheSnapshotsAndEndsOnTheFinalOne) {
    std::vector<ShownImage> images;
    std::string error;
    ASSERT_TRUE(readGif((*folder_ / "run.gif").string(), images, error)) << error;
    const std::vector<ShownImage> frames = shownFrames(images);
    ASSERT_FALSE(frames.empty());

    // A frame at most every 20 ms of virtual time, and frames for the drawing of every stage.
    const std::string report = fileText((*folder_ / "out" / "report.txt").string());
    Total total;
    ASSERT_TRUE(reportTotal(report, total)) << report;
    // GIF delays are in hundredths of a second, so the report's milliseconds are divided by 10; 20
    // ms is then 2 units.
    const int runCs = static_cast<int>(total.ms / 10);
    EXPECT_GE(frames.size(), 20u);
    // A run of 1000 ms gives runCs = 100 and allows 100 / 2 + 2 = 52 frames; the 2 leaves room for
    // frames at the ends of the run.
    EXPECT_LE(static_cast<int>(frames.size()), runCs / 2 + 2);
    // The delays add up to the run's virtual time and the hold of the last picture.
    int shownCs = 0;
    for (const ShownImage& frame : frames) {
        shownCs += frame.delayCs;
    }
    // The tolerance of one unit covers rounding: 1239 ms becomes 123 units here, and the odd 9 ms
    // may be counted in the recording's delays.
    EXPECT_NEAR(shownCs, runCs + boardsim::GifRecorder::kFinalHoldCs, 1);

    const auto final = snapshot(*folder_ / "out", "final");
    ASSERT_TRUE(final.has_value());
    // Compared exactly, pixel for pixel, with the last frame, as that is what a viewer is left
    // looking at.
    EXPECT_EQ(frames.back().picture, *final) << describeDifference(frames.back().picture, *final);
    // Every snapshot of few colours stood on the glass long enough to be a frame, exactly.
    for (const char* name : {"demo-screen", "key-map", "UP-held", "K3-held"}) {
        SCOPED_TRACE(name);
        const auto image = snapshot(*folder_ / "out", name);
        ASSERT_TRUE(image.has_value());
        // A GIF colour table holds at most 256 colours, so an exact match is asked for only with
        // snapshots simple enough. Any position in the recording will do.
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                [&](const ShownImage& frame) { return frame.picture == *image; }));
    }
}

// The report's stages of a key script follow the presses as the run plays them, in the order
// of their times, whatever the order in which the script lists them.
TEST(ReportStages, ThePressesAreStagesInTheOrderPlayed) {
    const auto folder = freshFolder("press-order");
    ChildOptions options;
    options.argv = {LCD_DEMO_SIM};
    options.folder = LCD_SOURCE_DIR;
    // K2 at 1500 is listed before UP at 300, so a report that followed the script's order would
    // give them the wrong way round.
    options.env = {{"BOARDSIM_OUT", (folder / "out").string()},
                   {"BOARDSIM_KEYS", "K2@1500+100,UP@300+100"}};
    options.stderrPath = (folder / "stderr.txt").string();
    Child run;
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    ASSERT_EQ(run.wait(kRunTimeout), 0) << fileText(options.stderrPath);
    std::istringstream lines(fileText((folder / "out" / "report.txt").string()));
    std::vector<std::string> stages;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("press ")) {
            // "press " is six characters long, so the search starts at the key's name and finds
            // the space after it: "press UP 512" is cut at position 8 to "press UP".
            stages.push_back(line.substr(0, line.find(' ', 6)));
        }
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"press UP", "press K2"}));
}

TEST(WatchSettings, WhatCannotBeMetIsAClearErrorBeforeAnythingRuns) {
    struct Case {
        // Also the name of the case's output folder, so it has to be unique and usable as a file
        // name.
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        // The start of a line of the error output, not all of it; some cases leave out the reason
        // at the end.
        std::string message;
    };
    const auto folder = freshFolder("settings");
    // A folder stands where the report should go, so the report cannot be made there while the
    // rest of the output folder stays usable.
    std::filesystem::create_directories(folder / "blocked" / "report.txt");
    const std::vector<Case> cases{
        // A trace or a recording that cannot be made is found before anything runs: a setting
        // that cannot be met, as a view that cannot open (2), not an output that failed while
        // the run went on (1).
        {"a trace that cannot be created",
         {{"BOARDSIM_TRACE", (folder / "missing" / "trace.txt").string()}},
         2,
         "boardsim: BOARDSIM_TRACE: cannot open \"" + (folder / "missing" / "trace.txt").string() +
             "\": No such file or directory\n"},
        {"a recording that cannot be created",
         {{"BOARDSIM_RECORD", (folder / "missing" / "run.gif").string()}},
         2,
         "boardsim: BOARDSIM_RECORD: cannot create \"" + (folder / "missing" / "run.gif").string() +
             "\"" + ": No such file or directory\n"},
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
         "boardsim: report: cannot create \"" + (folder / "blocked" / "report.txt").string() +
             "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = c.env;
        // An empty script plays no key presses, which keeps the one case that runs to its end
        // short.
        options.env.emplace_back("BOARDSIM_KEYS", "");
        // Only the first setting is looked at, so a case with its own BOARDSIM_OUT must list it
        // first or the variable is given twice.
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
        // Status 2 means that nothing ran, so the program cannot have printed anything. The report
        // case ends with 1 after a whole run and may have printed.
        if (c.status == 2) {
            EXPECT_EQ(fileText(options.stdoutPath), "");
        }
        // A recording asked for beside what failed is not left half made.
        EXPECT_FALSE(std::filesystem::exists(folder / "unseen.gif"));
    }
}

// The settings themselves can be met here, but the start fails, so the status is 1 and not 2. The
// recording and the report must both be absent, as neither would describe a run.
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

// A set makes comparisons independent of the order in which the system lists a folder. Subfolders
// are named but not entered. A folder that cannot be read gives an empty set, just as an empty one
// does.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Counts by the end of the name alone and does not open the files. The cast turns the signed
// result of count_if into the type the callers compare with.
std::size_t pngsIn(const std::filesystem::path& folder) {
    const std::set<std::string> names = namesIn(folder);
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](const auto& name) { return name.ends_with(".png"); }));
}

// Two outputs that are one file leave neither readable: a malformed setting, before anything
// runs and before any file is made.
TEST(OutputSettings, TwoOutputsThatAreOneFileAreRejected) {
    const auto folder = freshFolder("one-file");
    const auto out = folder / "out";
    std::filesystem::create_directories(out);
    // These old files have known texts, so that a run which opened one for writing before refusing
    // would show.
    std::ofstream(out / "01-demo-screen.png") << "old snapshot";
    std::ofstream(folder / "trace.txt") << "old trace";
    std::filesystem::create_symlink(folder / "trace.txt", folder / "to-trace.gif");
    std::filesystem::create_symlink(out / "01-demo-screen.png", folder / "to-snapshot.txt");
    std::filesystem::create_symlink("/dev/stdout", folder / "to-stdout.gif");
    // Taken after the links and files are planted: any file added or removed by a run makes a
    // later listing differ.
    const std::set<std::string> before = namesIn(folder);
    // Joining does not tidy a path, so "out/../x.gif" reaches the program with its dots, as the
    // spelling cases need.
    const auto at = [&folder](const std::string& name) { return (folder / name).string(); };
    struct Case {
        const char* name;
        // An empty record means that the case sets no BOARDSIM_RECORD at all.
        std::string trace, record;
        std::string message;
    };
    // The cases need different ways of telling files apart. x.gif does not exist, so only its path
    // can be compared; to-trace.gif has another path but leads to an existing file; 03-key-map.png
    // is not there yet and is refused for its name, while to-snapshot.txt is refused for what it
    // points at.
    const std::vector<Case> cases{
        {"one path", at("x.gif"), at("x.gif"),
         "boardsim: BOARDSIM_RECORD: \"" + at("x.gif") + "\" is the same file as BOARDSIM_TRACE"},
        {"one path spelt two ways", at("out/../x.gif"), at("x.gif"),
         "boardsim: BOARDSIM_RECORD: \"" + at("x.gif") + "\" is the same file as BOARDSIM_TRACE"},
        {"a link to the other", at("trace.txt"), at("to-trace.gif"),
         "boardsim: BOARDSIM_RECORD: \"" + at("to-trace.gif") +
             "\" is the same file as BOARDSIM_TRACE"},
        {"one device twice", "/dev/stdout", at("to-stdout.gif"),
         "boardsim: BOARDSIM_RECORD: \"" + at("to-stdout.gif") +
             "\" is the same file as BOARDSIM_TRACE"},
        {"the report", at("out/report.txt"), "",
         "boardsim: BOARDSIM_TRACE: \"" + at("out/report.txt") + "\" is the report.txt"},
        {"named like a snapshot", at("out/./03-key-map.png"), "",
         "boardsim: BOARDSIM_TRACE: \"" + at("out/./03-key-map.png") +
             "\" is named like a snapshot"},
        {"a link to a snapshot", at("to-snapshot.txt"), "",
         "boardsim: BOARDSIM_TRACE: \"" + at("to-snapshot.txt") + "\" is the snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = {{"BOARDSIM_OUT", out.string()}, {"BOARDSIM_TRACE", c.trace}};
        if (!c.record.empty()) {
            options.env.emplace_back("BOARDSIM_RECORD", c.record);
        }
        // Standard output and error go to a second folder, since files of the test's own in the
        // first would upset the comparison with before.
        const auto output = freshFolder("one-file-output");
        options.stdoutPath = (output / "stdout.txt").string();
        options.stderrPath = (output / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        EXPECT_EQ(run.wait(kRunTimeout), 2);
        EXPECT_EQ(fileText(options.stdoutPath), "");
        const std::string err = fileText(options.stderrPath);
        // Each message is the start of the line, so the line must open the error output and no
        // other text may come first.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        // One newline means one complaint, even where the two settings could each be blamed.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(namesIn(folder), before);
        // The listing of folder does not enter out, so out is checked by itself; a report or a new
        // snapshot would show here.
        EXPECT_EQ(namesIn(out), std::set<std::string>{"01-demo-screen.png"});
        EXPECT_EQ(fileText((folder / "trace.txt").string()), "old trace");
    }
}

// An output whose reader went away (standard output a pipe whose reader has closed) fails
// that output alone: the run goes on to its snapshots, says once what failed, and ends with
// status 1.
TEST(FailedOutputs, AReaderThatGoesAwayFailsThatOutputAlone) {
    const auto folder = freshFolder("reader-gone");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string message;
    };
    const auto out = folder / "out";
    const auto recording = folder / "to-stdout.gif";
    // The recording gets to standard output through this link, the trace by naming the device
    // itself, so both ways are tried.
    std::filesystem::create_symlink("/dev/stdout", recording);
    const std::vector<Case> cases{
        {"the trace",
         {{"BOARDSIM_TRACE", "/dev/stdout"}},
         "boardsim: cannot write the trace \"/dev/stdout\": Broken pipe\n"},
        {"the recording",
         {{"BOARDSIM_RECORD", recording.string()}},
         "boardsim: BOARDSIM_RECORD: cannot write \"" + recording.string() + "\": Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty folder makes sure that the snapshots counted at the end come from
        // this case.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        int pipeEnds[2];
        // Close-on-exec keeps the child from carrying these descriptors into the simulator; it
        // gets the pipe only as its standard output. With the reading end closed, a write to the
        // pipe fails with "Broken pipe".
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::close(pipeEnds[0]);  // nobody reads
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = c.env;
        options.env.emplace_back("BOARDSIM_OUT", out.string());
        // The path names the writing end by its descriptor number, so that end has to stay open
        // until the child has been started.
        options.stdoutPath = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
        options.stderrPath = (folder / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        ::close(pipeEnds[1]);
        EXPECT_EQ(run.wait(kRunTimeout), 1);
        const std::string err = fileText(options.stderrPath);
        // The whole error output is compared, so a second report of the same failure, or any other
        // line, fails the test.
        EXPECT_EQ(err, c.message);
        // With no presses the final snapshot is number 04; eight presses with a snapshot each make
        // 4 + 8 = 12. A run cut short by the failed output would leave fewer.
        EXPECT_EQ(pngsIn(out), 12u);
    }
}

// A view that cannot open ends the run before it starts; a recording file that was there is
// left as it was.
TEST(FailedOutputs, AViewThatCannotOpenLeavesAnOldRecordingAlone) {
    const auto folder = freshFolder("old-recording");
    const auto recording = folder / "old.gif";
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases{
        {{"BOARDSIM_VIEW", "window"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
        {{"BOARDSIM_VIEW", "terminal"}},
    };
    for (const auto& env : cases) {
        // The trace shows the kind of view, which works because BOARDSIM_VIEW is the first setting
        // of each case.
        SCOPED_TRACE(env.front().second);
        // Written anew for each case, so damage done in one cannot pass into the next.
        std::ofstream(recording) << "precious\n";
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = env;
        options.env.emplace_back("BOARDSIM_OUT", (folder / "out").string());
        options.env.emplace_back("BOARDSIM_RECORD", recording.string());
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        EXPECT_EQ(run.wait(kRunTimeout), 2);
        EXPECT_EQ(fileText(recording.string()), "precious\n");
        // The output folder may be made before the view is tried, but no temporary file may stay
        // beside the old recording.
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"old.gif", "out"}));
    }
}

// On a full disk (a small file system of the test's own) every output fails: the old files
// stay as they were, and nothing new is left, neither an empty report nor half a trace,
// recording or snapshot.
TEST(FailedOutputs, AFullDiskLeavesTheOldFilesAndNoHalfOnes) {
    // An empty text means success; otherwise it is the reason, shown when the test is skipped.
    // This has to come before the mount, which then stays out of sight of the rest of the machine.
    if (const std::string why = EnterPrivateMountNamespace(); !why.empty()) {
        GTEST_SKIP() << "a file system of the test's own needs a private mount namespace: " << why;
    }
    const auto folder = freshFolder("full-disk");
    const auto disk = folder / "disk";
    std::filesystem::create_directories(disk);
    // 64 KiB is small enough to fill at once, and being full hits all the outputs placed on it.
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    const auto out = disk / "out";
    std::filesystem::create_directories(out);
    // One old file for each output that has a fixed name, with the text it must still have
    // afterwards.
    const std::vector<std::pair<std::filesystem::path, std::string>> oldFiles{
        {out / "report.txt", "old report\n"},
        {disk / "trace.txt", "old trace\n"},
        {disk / "run.gif", "old recording\n"},
    };
    for (const auto& [path, text] : oldFiles) {
        std::ofstream(path) << text;
    }
    // The order matters: the old files are made once above, and the second pass removes them.
    for (const bool withOldFiles : {true, false}) {
        SCOPED_TRACE(withOldFiles ? "old files there" : "no old files");
        if (!withOldFiles) {
            for (const auto& [path, text] : oldFiles) {
                std::filesystem::remove(path);
            }
        }
        {
            // Fills the rest of the disk.
            std::ofstream filler(disk / "filler", std::ios::binary | std::ios::app);
            const std::string block(1024, 'x');
            // 128 blocks of 1 KiB are twice the size of the disk, so the loop ends on a failed
            // write and the count is only a bound. Appending lets the second pass also fill the
            // space that the removed old files gave back. The filler is closed at the end of this
            // block, before the child starts.
            for (int at = 0; at < 128 && filler.write(block.data(), block.size()); ++at) {
            }
        }
        ChildOptions options;
        options.argv = {LCD_DEMO_SIM};
        options.folder = LCD_SOURCE_DIR;
        options.env = {{"BOARDSIM_OUT", out.string()},
                       {"BOARDSIM_TRACE", (disk / "trace.txt").string()},
                       {"BOARDSIM_RECORD", (disk / "run.gif").string()}};
        // Kept in the folder outside the small disk, where the messages about the full disk can
        // still be written.
        options.stderrPath = (folder / "stderr.txt").string();
        Child run;
        std::string error;
        ASSERT_TRUE(run.start(options, error)) << error;
        // The paths can be used, so this is not a refused setting (2) but outputs that failed (1).
        EXPECT_EQ(run.wait(kRunTimeout), 1);
        const std::string err = fileText(options.stderrPath);
        // The four kinds of output must each be reported; their order is left open, and other
        // lines may stand between them.
        for (const char* what :
             {"boardsim: cannot write the snapshot ", "boardsim: cannot write the trace ",
              "boardsim: BOARDSIM_RECORD: cannot write ", "boardsim: report: cannot write "}) {
            EXPECT_NE(err.find(what), std::string::npos) << what << " in\n" << err;
        }
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        if (withOldFiles) {
            for (const auto& [path, text] : oldFiles) {
                EXPECT_EQ(fileText(path.string()), text) << path;
            }
            // The old report alone is left: a snapshot begun and then abandoned, or a temporary
            // file, would be an extra name.
            EXPECT_EQ(namesIn(out), std::set<std::string>{"report.txt"});
            EXPECT_EQ(namesIn(disk),
                      (std::set<std::string>{"filler", "out", "run.gif", "trace.txt"}));
        } else {
            // An empty set would also come from a missing folder; the listing of the disk below
            // shows that out is still there.
            EXPECT_EQ(namesIn(out), std::set<std::string>{});
            EXPECT_EQ(namesIn(disk), (std::set<std::string>{"filler", "out"}));
        }
    }
    ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace viewstest
