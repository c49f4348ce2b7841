// SPDX-License-Identifier: MIT
// Start-up of both programs as processes: exact standard output, exit status, and what the
// simulated board leaves in its output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "png_file.h"
#include "program_run.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::runProgram;
using testsupport::Variables;

const std::string kSuccessLine = "bcm2835 init success !!! \r\n";
const std::string kFailedLine = "bcm2835 init failed  !!! \r\n";

class StartupTest : public ::testing::Test {
  protected:
    // Open to all: one test runs a program as an unprivileged user in it.
    void SetUp() override { fs::permissions(folder_, fs::perms::all); }

    // A program (lcd_demo_sim unless told) with these settings alone in its environment, and
    // its output folder in the test's folder.
    ProgramRun runSimulator(Variables settings, const std::string& program = LCD_DEMO_SIM_PATH,
                            std::vector<std::string> args = {}) const {
        settings.emplace_back("BOARDSIM_OUT", out().string());
        return runProgram(program, {.folder = folder_.string(),
                                    .args = std::move(args),
                                    .env = std::move(settings),
                                    .bareEnvironment = true});
    }
    fs::path out() const { return folder_ / "out"; }

    // The files of the output folder, sorted; none when it does not exist.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        if (fs::exists(out())) {
            for (const auto& entry : fs::directory_iterator(out())) {
                names.push_back(entry.path().filename());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const testsupport::TemporaryFolder folder_{"lcd-startup-"};
};

TEST_F(StartupTest, RealProgramOnAPcFailsItsStartUp) {
    // It must never reach a real /dev/mem: run it as an unprivileged user, from a copy in the
    // test's folder so that the build folder's permissions do not matter.
    const std::string program = (folder_ / "lcd_demo").string();
    fs::copy_file(LCD_DEMO_PATH, program);
    const ProgramRun run = runProgram(
        program, {.folder = folder_.string(), .bareEnvironment = true, .unprivileged = true});
    if (run.exitStatus == 126 || run.exitStatus == 127) {
        GTEST_SKIP() << "the unprivileged user cannot start the program: " << run.err;
    }
    EXPECT_EQ(run.out, kFailedLine);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("bcm2835_init"), std::string::npos) << run.err;
}

TEST_F(StartupTest, LibraryFailureOnTheSimulatedBoard) {
    const ProgramRun run = runSimulator({{"BOARDSIM_FAIL_INIT", "1"}});
    EXPECT_EQ(run.out, kFailedLine);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("boardsim: bcm2835_init: ", 0), 0u) << run.err;
    EXPECT_TRUE(outputs().empty());
}

TEST_F(StartupTest, WithoutRootOnTheSimulatedBoard) {
    const ProgramRun run = runSimulator({{"BOARDSIM_ROOT", "0"}});
    EXPECT_EQ(run.out, kSuccessLine + "bcm2835 spi begin failed, run as root (sudo)  !!! \r\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(outputs().empty());
}

struct MalformedCase {
    const char* variable;
    const char* value;
    const char* message;
};

class MalformedSettingRunTest : public StartupTest,
                                public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSettingRunTest, StopsBeforeAnythingRuns) {
    const ProgramRun run = runSimulator({{GetParam().variable, GetParam().value}});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(GetParam().message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(outputs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MalformedSettingRunTest,
    ::testing::Values(MalformedCase{"BOARDSIM_END", "later", "boardsim: BOARDSIM_END: "},
                      MalformedCase{"BOARDSIM_KEYS", "UP@1", "boardsim: BOARDSIM_KEYS: "},
                      MalformedCase{"BOARDSIM_ROOT", "no", "boardsim: BOARDSIM_ROOT: "},
                      MalformedCase{"BOARDSIM_STAGES", "a/b", "boardsim: BOARDSIM_STAGES: "}));

TEST_F(StartupTest, OutputFolderThatCannotBeMade) {
    std::ofstream(folder_ / "out") << "a file";
    const ProgramRun run = runSimulator({});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("boardsim: BOARDSIM_OUT: ", 0), 0u) << run.err;
}

TEST_F(StartupTest, NormalRunEndsByItsScriptWithSnapshots) {
    const fs::path trace = folder_ / "trace.txt";
    const ProgramRun run = runSimulator({{"BOARDSIM_TRACE", trace.string()}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.rfind(kSuccessLine + "**********Init LCD**********\r\n", 0), 0u) << run.out;
    const std::vector<std::string> expected = {
        "01-demo-screen.png", "02-picture.png",   "03-key-map.png",    "04-UP-held.png",
        "05-DOWN-held.png",   "06-LEFT-held.png", "07-RIGHT-held.png", "08-PRESS-held.png",
        "09-K1-held.png",     "10-K2-held.png",   "11-K3-held.png",    "12-final.png"};
    std::vector<std::string> pictures = outputs();
    std::erase_if(pictures, [](const std::string& name) { return !name.ends_with(".png"); });
    EXPECT_EQ(pictures, expected);
    // The trace begins with the panel's reset and ends with the last command of the run.
    std::ifstream file(trace);
    std::string first;
    std::getline(file, first);
    EXPECT_NE(first.find("reset"), std::string::npos) << first;
}

TEST_F(StartupTest, RunWithoutKeysEndsAtTheFirstRead) {
    const ProgramRun run = runSimulator({{"BOARDSIM_KEYS", ""}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> pictures = outputs();
    std::erase_if(pictures, [](const std::string& name) { return !name.ends_with(".png"); });
    EXPECT_EQ(pictures, (std::vector<std::string>{"01-demo-screen.png", "02-picture.png",
                                                  "03-key-map.png", "04-final.png"}));
}

// Every signal that ends a process and can be caught ends a run that has no end of its own as
// Ctrl-C does, as BOARDSIM_END would: final snapshot, trace, report and recording complete,
// status 0. A quit or a fault ends it at once; either way no output's temporary is left.
TEST_F(StartupTest, EndingSignalsEndTheRunWithItsFinalSnapshot) {
    struct Case {
        int signal;
        bool ended;  // the run came to its end; else the signal killed the process
    };
    const Case cases[] = {{SIGINT, true},  {SIGTERM, true}, {SIGHUP, true},
                          {SIGUSR1, true}, {SIGALRM, true}, {SIGQUIT, false}};
    const fs::path trace = folder_ / "trace.txt";
    const fs::path recording = folder_ / "run.gif";
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        fs::remove_all(out());
        fs::remove(trace);
        fs::remove(recording);
        const std::vector<std::string> setting = {
            "BOARDSIM_OUT=" + out().string(), "BOARDSIM_KEYS=", "BOARDSIM_END=86400000",
            "BOARDSIM_TRACE=" + trace.string(), "BOARDSIM_RECORD=" + recording.string()};
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            char* const argv[] = {const_cast<char*>(LCD_DEMO_SIM_PATH), nullptr};
            std::vector<char*> env;
            for (const std::string& text : setting) {
                env.push_back(const_cast<char*>(text.c_str()));
            }
            env.push_back(nullptr);
            chdir(folder_.path().c_str());
            execve(argv[0], argv, env.data());
            _exit(127);
        }
        // The key panel is polling once its map has been taken.
        for (int tries = 0; tries < 6000 && !fs::exists(out() / "03-key-map.png"); ++tries) {
            usleep(5000);
        }
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::vector<std::string> left;
        for (const fs::path& folder : {folder_.path(), out()}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".tmp") {
                    left.push_back(entry.path().filename());
                }
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << "temporaries left";
        if (!c.ended) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
            EXPECT_FALSE(fs::exists(trace));
            EXPECT_FALSE(fs::exists(recording));
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<std::string> pictures = outputs();
        std::erase_if(pictures, [](const std::string& name) { return !name.ends_with(".png"); });
        EXPECT_EQ(pictures, (std::vector<std::string>{"01-demo-screen.png", "02-picture.png",
                                                      "03-key-map.png", "04-final.png"}));
        EXPECT_TRUE(fs::exists(out() / "report.txt"));
        EXPECT_GT(fs::file_size(trace), 0u);
        EXPECT_GT(fs::file_size(recording), 0u);
    }
}

// Whether it returns from main or releases the board first, the final snapshot is written.
class OwnProgramTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OwnProgramTest, EndsWithTheFinalSnapshot) {
    const ProgramRun run = runSimulator({}, OWN_PROGRAM_PATH, {GetParam()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, kSuccessLine);
    ASSERT_EQ(outputs(), (std::vector<std::string>{"01-final.png", "report.txt"}));
    boardsim::GlassImage image;
    std::string error;
    ASSERT_TRUE(boardsim::readPng(out() / "01-final.png", image, error)) << error;
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](boardsim::Rgb888 pixel) {
        return pixel == boardsim::Rgb888{255, 0, 0};
    }));
}

INSTANTIATE_TEST_SUITE_P(Endings, OwnProgramTest, ::testing::Values("return", "exit"));

// A program of one's own names its stages: each pause of a second and the first read of a key
// ends one, in order; the report counts each under its name, and those beyond are numbered.
TEST_F(StartupTest, OwnProgramNamesItsStages) {
    const ProgramRun run = runSimulator(
        {{"BOARDSIM_STAGES", "splash,chart"}, {"BOARDSIM_KEYS", ""}}, OWN_PROGRAM_PATH, {"stages"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(outputs(),
              (std::vector<std::string>{"01-splash.png", "02-chart.png", "03-stage-3.png",
                                        "04-stage-4.png", "05-final.png", "report.txt"}));
    std::ifstream file(out() / "report.txt");
    std::vector<std::string> stages;
    for (std::string line; std::getline(file, line) && !line.starts_with("all ");) {
        if (!stages.empty() || line.starts_with("stage ")) {
            stages.push_back(line.substr(0, line.find(' ')));
        }
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"stage", "bring-up", "splash", "chart", "stage-3",
                                                "stage-4"}));
}

// The report's rows for a program of one's own with stages and pauses: each named stage holds
// its clear and the pause after it, and the last pause adds no numbered row.
TEST_F(StartupTest, OwnProgramsStagesHoldTheirBytesAndPauses) {
    const ProgramRun run =
        runSimulator({{"BOARDSIM_STAGES", "red,blue"}}, OWN_PROGRAM_PATH, {"pauses"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(outputs(), (std::vector<std::string>{"01-red.png", "02-blue.png", "03-final.png",
                                                   "report.txt"}));
    for (const auto& [file, colour] : {std::pair{"01-red.png", boardsim::Rgb888{255, 0, 0}},
                                       std::pair{"02-blue.png", boardsim::Rgb888{0, 0, 255}}}) {
        boardsim::GlassImage image;
        std::string error;
        ASSERT_TRUE(boardsim::readPng(out() / file, image, error)) << error;
        EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(),
                                [&](boardsim::Rgb888 pixel) { return pixel == colour; }))
            << file;
    }
    // Each row: name, bytes, commands, pixels, virtual ms, bus ms, fastest ms.
    std::ifstream file(out() / "report.txt");
    std::vector<std::vector<std::string>> rows;
    bool table = false;
    for (std::string line; std::getline(file, line) && !line.starts_with("all ");) {
        if (table) {
            std::istringstream words(line);
            rows.emplace_back(std::istream_iterator<std::string>(words),
                              std::istream_iterator<std::string>());
        }
        table = table || line.starts_with("stage ");
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "bring-up");
    // A clear of the 128 x 128 area: its window (column and row commands with 4 bytes each),
    // the memory write command and 2 bytes a pixel.
    const std::vector<std::string> clear{"32779", "3", "16384"};
    for (std::size_t at = 1; at < 3; ++at) {
        SCOPED_TRACE(at);
        ASSERT_EQ(rows[at].size(), 7u);
        EXPECT_EQ(rows[at][0], at == 1 ? "red" : "blue");
        EXPECT_EQ(std::vector<std::string>(rows[at].begin() + 1, rows[at].begin() + 4), clear);
        // The second it pauses after its clear is its own (the clear itself takes about 134 ms
        // on the wire at the bring-up's 1.95 MHz).
        EXPECT_GE(std::stod(rows[at][4]), 1000.0) << rows[at][4];
        EXPECT_LT(std::stod(rows[at][4]), 1300.0) << rows[at][4];
    }
}

}  // namespace
