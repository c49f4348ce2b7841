// SPDX-License-Identifier: MIT
// The key panel polling with no key held, on the simulated board: whole rounds of its reads
// pass at once, and nothing that a run shows or writes differs from a run read by read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "KEY_APP.h"
#include "board_fixture.h"
#include "file_text.h"
#include "temporary_folder.h"

using testsupport::bringUpOnFreshBoard;
using testsupport::quietSettings;

namespace {

namespace fs = std::filesystem;

struct RunEnded {};

uint64_t readsMade = 0;
uint8_t countedRead(uint16_t pin) {
    ++readsMade;
    return DEV_Digital_Read(pin);
}

// Every time the run tells its observers, and every snapshot.
class RunLog : public boardsim::BoardObserver {
  public:
    void onTime(uint64_t ns) override { times.push_back(ns); }
    void onSnapshot(const boardsim::Snapshot& snapshot, const std::string&) override {
        snapshots.push_back({snapshot.name, snapshot.ns});
        images.push_back(snapshot.image);
    }
    void onRunEnd(uint64_t ns) override { endNs = ns; }

    std::vector<uint64_t> times;
    std::vector<std::pair<std::string, uint64_t>> snapshots;
    std::vector<boardsim::GlassImage> images;
    uint64_t endNs = 0;
};

struct Outcome {
    RunLog log;
    std::map<std::string, std::string> files;  // name: content
    uint64_t reads = 0;
};

std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = testsupport::fileText(entry.path());
    }
    return files;
}

// The key panel with presses that begin and end in the middle of its idle polling, its
// snapshots, report, trace and recording written to folder.
Outcome runKeyPanel(const fs::path& folder, bool skipping) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    boardsim::Settings settings = quietSettings();
    settings.out = folder.string();
    settings.trace = (folder / "trace.txt").string();
    settings.record = (folder / "run.gif").string();
    settings.keys = {{5, 3, 1}, {0, 41, 2}, {7, 43, 7}, {1, 1001, 1}, {2, 1777, 3}};
    settings.endMs = 2013;
    bringUpOnFreshBoard(settings);
    boardsim::setLogging(false);
    boardsim::setSkippingIdlePolling(skipping);
    Outcome outcome;
    boardsim::addObserver(&outcome.log);
    boardsim::setEndHandler([](int) { throw RunEnded{}; });
    readsMade = 0;
    try {
        Draw_Init();
        for (;;) {
            KEY_Scan(countedRead);
        }
    } catch (const RunEnded&) {
    }
    outcome.reads = readsMade;
    outcome.files = filesIn(folder);
    boardsim::reset();
    return outcome;
}

TEST(IdlePollingTest, SkippedRoundsChangeNothingThatTheRunShowsOrWrites) {
    const testsupport::TemporaryFolder base("idle-");
    const Outcome readByRead = runKeyPanel(base / "read-by-read", false);
    const Outcome skipping = runKeyPanel(base / "skipping", true);

    // Far fewer reads for the same run.
    EXPECT_LT(skipping.reads * 20, readByRead.reads);
    EXPECT_EQ(skipping.log.times, readByRead.log.times);
    EXPECT_EQ(skipping.log.snapshots, readByRead.log.snapshots);
    EXPECT_TRUE(skipping.log.images == readByRead.log.images);
    EXPECT_EQ(skipping.log.endNs, readByRead.log.endNs);
    ASSERT_EQ(readByRead.files.size(), 10u);  // 7 snapshots, report, trace, recording
    for (const auto& [name, content] : readByRead.files) {
        const auto other = skipping.files.find(name);
        ASSERT_NE(other, skipping.files.end()) << name;
        EXPECT_TRUE(other->second == content) << name << " differs";
    }
}

}  // namespace
