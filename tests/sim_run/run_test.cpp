// SPDX-License-Identifier: MIT
// The run around the program: the key script in virtual time, the snapshots it takes, its end,
// the hooks for views and reports, and the files it leaves.
#include <bcm2835.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "board_fixture.h"
#include "file_text.h"
#include "png_file.h"
#include "snapshot_files.h"
#include "temporary_folder.h"
#include "view_guard.h"

using testsupport::QuietBoardTest;

namespace {

constexpr uint8_t kUpPin = 6;
constexpr uint8_t kKey3Pin = 16;
constexpr uint64_t kMs = 1'000'000;

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t at = 0; at < times; ++at) {
        out += text;
    }
    return out;
}

std::vector<std::string> snapshotNames() {
    std::vector<std::string> names;
    for (const boardsim::Snapshot& snapshot : boardsim::snapshots()) {
        names.push_back(snapshot.name);
    }
    return names;
}

// Started as the device layer starts it, the key lines as inputs.
void start() {
    ASSERT_EQ(bcm2835_init(), 1);
    ASSERT_EQ(bcm2835_spi_begin(), 1);
    for (uint8_t pin : {kUpPin, kKey3Pin}) {
        bcm2835_gpio_fsel(pin, BCM2835_GPIO_FSEL_INPT);
    }
}

// Polls UP once per millisecond, as a key panel would, until the run ends; returns the
// milliseconds (from the first read) at which it read held.
std::vector<uint64_t> pollUntilEnd(uint64_t limitMs) {
    std::vector<uint64_t> held;
    for (uint64_t ms = 0; ms < limitMs && !boardsim::runEnded(); ++ms) {
        if (bcm2835_gpio_lev(kUpPin) == 0) {
            held.push_back(ms);
        }
        bcm2835_delay(1);
    }
    return held;
}

class RunTest : public QuietBoardTest {
  protected:
    void SetUp() override {
        QuietBoardTest::SetUp();
        boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    }
    int endStatus_ = -1;
};

TEST_F(RunTest, ScriptPressesInVirtualTimeAndEndsTheRun) {
    configureQuiet([](boardsim::Settings& s) {
        s.keys = {{0, 10, 5}, {7, 12, 1}};
        s.endMs = 30;
    });
    boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    start();
    const std::vector<uint64_t> held = pollUntilEnd(1000);
    EXPECT_EQ(held, (std::vector<uint64_t>{10, 11, 12, 13, 14}));
    EXPECT_EQ(endStatus_, 0);
    EXPECT_EQ(snapshotNames(),
              (std::vector<std::string>{"01-key-map", "02-K3-held", "03-UP-held", "04-final"}));
    // The script's release restored the line.
    EXPECT_EQ(bcm2835_gpio_lev(kKey3Pin), 1);
}

// A press released exactly when the run ends keeps its snapshot: at equal times releases come
// before the end, in the order the script lists them.
TEST_F(RunTest, APressReleasedAtTheEndKeepsItsSnapshot) {
    struct Case {
        const char* name;
        boardsim::KeyScript keys;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"one press", {{0, 10, 20}}, {"01-key-map", "02-UP-held", "03-final"}},
        {"two, UP first",
         {{0, 10, 20}, {7, 20, 10}},
         {"01-key-map", "02-UP-held", "03-K3-held", "04-final"}},
        {"two, K3 first",
         {{7, 20, 10}, {0, 10, 20}},
         {"01-key-map", "02-K3-held", "03-UP-held", "04-final"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configureQuiet([&](boardsim::Settings& s) {
            s.keys = c.keys;
            s.endMs = 30;
        });
        endStatus_ = -1;
        boardsim::setEndHandler([this](int status) { endStatus_ = status; });
        start();
        pollUntilEnd(1000);
        EXPECT_EQ(endStatus_, 0);
        EXPECT_EQ(snapshotNames(), c.names);
    }
}

TEST_F(RunTest, EmptyScriptEndsAtTheFirstRead) {
    configureQuiet([](boardsim::Settings& s) { s.endMs.reset(); });
    boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    start();
    bcm2835_delay(5);
    bcm2835_gpio_lev(kUpPin);
    EXPECT_TRUE(boardsim::runEnded());
    EXPECT_EQ(endStatus_, 0);
    EXPECT_EQ(snapshotNames(), (std::vector<std::string>{"01-key-map", "02-final"}));
    EXPECT_EQ(boardsim::snapshots().back().ns, 5 * kMs + boardsim::kRegisterAccessNs * 3);
}

TEST_F(RunTest, TheFirstTwoLongPausesAreSnapshots) {
    start();
    for (unsigned ms : {999u, 1000u, 5u, 2500u, 1000u}) {
        bcm2835_delay(ms);
    }
    EXPECT_EQ(snapshotNames(), (std::vector<std::string>{"01-demo-screen", "02-picture"}));
    EXPECT_EQ(boardsim::snapshots()[1].ns, 2004 * kMs + boardsim::kRegisterAccessNs * 3);
}

// One's own stage names go in order to the pauses and the first read alike; the rest are numbered.
TEST_F(RunTest, OwnStageNamesAreTakenInOrderAndTheRestNumbered) {
    configureQuiet([](boardsim::Settings& s) {
        s.stages = boardsim::StageNames({"splash", "chart"});
    });
    start();
    bcm2835_gpio_lev(kUpPin);
    for (unsigned ms : {1000u, 999u, 1500u}) {
        bcm2835_delay(ms);
    }
    EXPECT_EQ(snapshotNames(), (std::vector<std::string>{"01-splash", "02-chart", "03-stage-3"}));
}

TEST_F(RunTest, ReadingAnOutputIsNotTheFirstInputRead) {
    start();
    bcm2835_gpio_fsel(24, BCM2835_GPIO_FSEL_OUTP);
    bcm2835_gpio_lev(24);
    EXPECT_TRUE(boardsim::snapshots().empty());
}

TEST_F(RunTest, CloseTakesTheFinalSnapshotOnceTheBoardCameUp) {
    start();
    bcm2835_close();
    EXPECT_EQ(snapshotNames(), std::vector<std::string>{"01-final"});
    EXPECT_EQ(endStatus_, -1);  // the program ended it, not the simulator
}

TEST_F(RunTest, FailedStartUpTakesNoSnapshot) {
    configureQuiet([](boardsim::Settings& s) { s.root = false; });
    ASSERT_EQ(bcm2835_init(), 1);
    ASSERT_EQ(bcm2835_spi_begin(), 0);
    bcm2835_close();
    EXPECT_TRUE(boardsim::snapshots().empty());
}

struct Recorder : boardsim::BoardObserver {
    std::vector<std::string> seen;
    uint64_t lastTime = 0;
    unsigned times = 0;
    void onTime(uint64_t ns) override {
        lastTime = ns;
        ++times;
    }
    void onSnapshot(const boardsim::Snapshot& snapshot, const std::string& path) override {
        seen.push_back(snapshot.name + (path.empty() ? "" : " " + path));
    }
    void onRunEnd(uint64_t ns) override { seen.push_back("end " + std::to_string(ns / kMs)); }
};

TEST_F(RunTest, ObserversHearTimeSnapshotsAndTheEnd) {
    configureQuiet([](boardsim::Settings& s) { s.endMs = 3; });
    boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    Recorder recorder;
    boardsim::addObserver(&recorder);
    start();
    pollUntilEnd(100);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"01-key-map", "02-final", "end 3"}));
    EXPECT_GE(recorder.times, 3u);
    EXPECT_EQ(recorder.lastTime, boardsim::nowNs());
}

// The run tells its observers of the script's presses and releases as it plays them, in the
// order of their times whatever the order of the script, each release after its snapshot.
TEST_F(RunTest, ObserversHearTheScriptsPressesAsTheyArePlayed) {
    configureQuiet([](boardsim::Settings& s) {
        s.keys = {{7, 12, 1}, {0, 10, 5}};
        s.endMs = 30;
    });
    struct Presses : boardsim::BoardObserver {
        std::vector<std::string> seen;
        uint64_t firstReadNs = 0;
        std::string at(uint64_t ns) const { return std::to_string((ns - firstReadNs) / kMs); }
        void onSnapshot(const boardsim::Snapshot& snapshot, const std::string&) override {
            if (snapshot.kind == boardsim::SnapshotKind::FirstInputRead) {
                firstReadNs = snapshot.ns;
            }
            seen.push_back(snapshot.name);
        }
        void onScriptedPress(std::size_t input, uint64_t ns) override {
            seen.push_back("press " + std::string(boardsim::kInputLines[input].name) + " " +
                           at(ns));
        }
        void onScriptedRelease(std::size_t input, uint64_t ns) override {
            seen.push_back("release " + std::string(boardsim::kInputLines[input].name) + " " +
                           at(ns));
        }
    } presses;
    boardsim::addObserver(&presses);
    start();
    pollUntilEnd(1000);
    EXPECT_EQ(presses.seen, (std::vector<std::string>{"01-key-map", "press UP 10", "press K3 12",
                                                      "02-K3-held", "release K3 13", "03-UP-held",
                                                      "release UP 15", "04-final"}));
}

TEST_F(RunTest, AnEndRequestedFromAnotherThreadEndsTheRun) {
    start();
    std::thread([] { boardsim::requestEnd(); }).join();
    pollUntilEnd(100);
    EXPECT_TRUE(boardsim::runEnded());
    EXPECT_EQ(endStatus_, 0);
    EXPECT_LE(boardsim::nowNs(), 2 * boardsim::kTickNs + kMs);
}

TEST_F(RunTest, StatisticsCountBytesSentAndTaken) {
    start();
    bcm2835_spi_transfer(0x00);
    bcm2835_spi_chipSelect(2);
    bcm2835_spi_transfer(0x00);
    const boardsim::Statistics stats = boardsim::statistics();
    EXPECT_EQ(stats.bytesSent, 2u);
    EXPECT_EQ(stats.bytesReached, 1u);
    EXPECT_EQ(stats.ns, boardsim::nowNs());
}

class OutputTest : public RunTest {
  protected:
    void SetUp() override { RunTest::SetUp(); }
    void TearDown() override { RunTest::TearDown(); }
    // Not there yet: a test makes it or lets the run make it.
    const testsupport::TemporaryFolder base_{"boardsim-run-"};
    const std::filesystem::path folder_ = base_ / "run";
};

// Numbers get as many digits as the run's snapshots need, so that the names sort as taken, in
// the folder as in the run: sized from the stages named and the presses, and numbered anew when
// a program ends more stages than it named.
TEST_F(OutputTest, SnapshotNumbersSortInTheOrderTaken) {
    struct Case {
        const char* name;
        std::vector<std::string> stages;  // empty: the demonstration's
        unsigned pauses;                  // of a second, before the first read
        uint64_t presses;
        std::vector<std::string> first, last;  // the first and last names at the end
        bool numberedAnew;                     // the run took more snapshots than it expected
    };
    const std::vector<Case> cases{
        {"120 presses",
         {},
         0,
         120,
         {"001-key-map", "002-UP-held"},
         {"121-UP-held", "122-final"},
         false},
        {"99 snapshots",
         {"first"},
         0,
         97,
         {"01-first", "02-UP-held"},
         {"98-UP-held", "99-final"},
         false},
        {"100 snapshots",
         {"first"},
         0,
         98,
         {"001-first", "002-UP-held"},
         {"099-UP-held", "100-final"},
         false},
        {"more stages than named, then presses",
         {"a"},
         95,
         8,
         {"001-a", "002-stage-2"},
         {"104-UP-held", "105-final"},
         true},
        // The longest stage names there may be: 200 characters, and 240 bytes.
        {"a stage name of 200 characters",
         {std::string(200, 'a')},
         0,
         1,
         {"01-" + std::string(200, 'a'), "02-UP-held"},
         {"02-UP-held", "03-final"},
         false},
        {"a stage name of 240 bytes",
         {repeated("\xe2\x82\xac", 80)},
         0,
         1,
         {"01-" + repeated("\xe2\x82\xac", 80), "02-UP-held"},
         {"02-UP-held", "03-final"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::reset();
        const std::filesystem::path out = folder_ / c.name;
        configureQuiet([&](boardsim::Settings& s) {
            s.out = out;
            if (!c.stages.empty()) {
                s.stages = boardsim::StageNames(c.stages);
            }
            s.keys.clear();
            for (uint64_t at = 0; at < c.presses; ++at) {
                s.keys.push_back({0, 10 + at * 3, 1});
            }
            s.endMs = 10 + c.presses * 3;
        });
        boardsim::setEndHandler([this](int status) { endStatus_ = status; });
        // The names as each snapshot is taken: final from the start unless numbered anew.
        struct Told : boardsim::BoardObserver {
            void onSnapshot(const boardsim::Snapshot& snapshot, const std::string&) override {
                names.push_back(snapshot.name);
            }
            std::vector<std::string> names;
        } told;
        boardsim::addObserver(&told);
        start();
        for (unsigned at = 0; at < c.pauses; ++at) {
            bcm2835_delay(1000);
        }
        pollUntilEnd(10'000);
        EXPECT_EQ(endStatus_, 0);
        const std::vector<std::string> names = snapshotNames();
        ASSERT_EQ(names.size(), c.pauses + c.presses + 2);
        EXPECT_EQ(std::vector(names.begin(), names.begin() + 2), c.first);
        EXPECT_EQ(std::vector(names.end() - 2, names.end()), c.last);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(told.names != names, c.numberedAnew);
        std::vector<std::string> files;
        for (const std::string& name : testsupport::pngsIn(out)) {
            files.push_back(name.substr(0, name.size() - 4));
        }
        EXPECT_EQ(files, names);
    }
}

TEST_F(OutputTest, SnapshotsAndTraceGoToTheirFiles) {
    const std::filesystem::path out = folder_ / "new" / "folder";
    const std::filesystem::path trace = folder_ / "trace.txt";
    std::filesystem::create_directories(folder_);
    configureQuiet([&](boardsim::Settings& s) {
        s.out = out;
        s.trace = trace;
        s.endMs = 1;
    });
    boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    start();
    bcm2835_gpio_fsel(25, BCM2835_GPIO_FSEL_OUTP);
    bcm2835_spi_transfer(0x29);
    pollUntilEnd(100);
    EXPECT_EQ(endStatus_, 0);
    for (const boardsim::Snapshot& snapshot : boardsim::snapshots()) {
        boardsim::GlassImage read;
        std::string error;
        ASSERT_TRUE(boardsim::readPng(out / (snapshot.name + ".png"), read, error)) << error;
        EXPECT_EQ(read, snapshot.image);
    }
    const std::string text = testsupport::fileText(trace);
    EXPECT_NE(text.find(" 29"), std::string::npos) << text;
}

// Each output has one owner, and the watch owns the report and the recording of the run it
// is handed: a run on a machine of its own writes all four into its own files, while the
// process's board, configured with no outputs, is neither read nor touched.
TEST_F(OutputTest, EveryOutputIsWrittenForTheRunThatOwnsIt) {
    std::filesystem::create_directories(folder_);
    boardsim::Machine machine;
    boardsim::SimulatedRun run(machine);
    run.reset();
    boardsim::Settings settings = testsupport::quietSettings();
    settings.out = folder_ / "out";
    settings.trace = folder_ / "trace.txt";
    settings.record = folder_ / "run.gif";
    run.configure(settings);
    ASSERT_TRUE(run.start());
    machine.spiBegin();
    machine.setDirection(25, true);
    machine.spiTransfer(0x29);
    machine.delayMs(5);
    run.close();
    ASSERT_TRUE(run.runEnded());
    ASSERT_EQ(run.snapshots().size(), 1u);
    boardsim::GlassImage read;
    std::string error;
    ASSERT_TRUE(
        boardsim::readPng(settings.out + "/" + run.snapshots()[0].name + ".png", read, error))
        << error;
    EXPECT_NE(testsupport::fileText(settings.trace).find(" 29"), std::string::npos);
    EXPECT_NE(testsupport::fileText(settings.out + "/report.txt").find("bring-up"),
              std::string::npos);
    EXPECT_EQ(testsupport::fileText(settings.record).substr(0, 3), "GIF");
    EXPECT_TRUE(boardsim::snapshots().empty());
    EXPECT_FALSE(boardsim::runEnded());
}

TEST_F(OutputTest, UnwritableSnapshotMakesTheRunFail) {
    std::filesystem::create_directories(folder_);
    configureQuiet([&](boardsim::Settings& s) {
        s.out = folder_;
        s.endMs = 0;
    });
    boardsim::setEndHandler([this](int status) { endStatus_ = status; });
    std::filesystem::create_directory(folder_ / "01-key-map.png");  // in the way of the file
    start();
    ::testing::internal::CaptureStderr();
    bcm2835_gpio_lev(kUpPin);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("boardsim: cannot write the snapshot"), std::string::npos) << said;
    EXPECT_EQ(endStatus_, 1);
}

TEST_F(OutputTest, OutputFolderThatCannotBeMadeFailsTheStart) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "file") << "x";
    configureQuiet([&](boardsim::Settings& s) { s.out = folder_ / "file"; });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bcm2835_init(), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("boardsim: BOARDSIM_OUT: "),
              std::string::npos);
}

// While a view is up, standard error is held; what the simulator says waits until it closes.
TEST(MessagesTest, HeldMessagesWaitUntilReleased) {
    const testsupport::TemporaryFolder folder("boardsim-messages-");
    const std::filesystem::path file = folder / "stderr.txt";
    const int captured = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    std::fflush(stderr);
    const int realStderr = ::dup(STDERR_FILENO);
    ::dup2(captured, STDERR_FILENO);
    const auto said = [&file] { return testsupport::fileText(file); };

    std::string error;
    const bool held = boardsim::viewguard::begin(error, nullptr);
    boardsim::message("first");
    boardsim::message("second");
    const std::string whileHeld = said();
    boardsim::viewguard::end();
    const std::string afterwards = said();

    ::dup2(realStderr, STDERR_FILENO);
    ::close(realStderr);
    ::close(captured);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(whileHeld, "");
    EXPECT_EQ(afterwards, "boardsim: first\nboardsim: second\n");
}

}  // namespace
