// SPDX-License-Identifier: MIT
// The kernel build of the demonstration as a process on the simulated board, beside the register
// build: the same standard output, snapshots and panel bytes.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "file_text.h"
#include "glass.h"
#include "image_diff.h"
#include "program_run.h"
#include "snapshot_files.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::describeDifference;
using testsupport::fileText;
using testsupport::pngsIn;
using testsupport::ProgramRun;
using testsupport::readImage;
using testsupport::runProgram;
using testsupport::Variables;

const fs::path kSource = LCD_SOURCE_DIR;

// A working directory with the picture, removed afterwards.
class BothBuilds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temporary_.path().empty());
        folder_ = temporary_.path();
        fs::create_directories(folder_ / "pic");
        fs::copy_file(kSource / "pic/time.bmp", folder_ / "pic/time.bmp");
    }

    ProgramRun run(const char* program, const std::string& out, Variables env = {}) {
        env.emplace_back("BOARDSIM_OUT", (folder_ / out).string());
        return runProgram(program, {.folder = folder_.string(), .env = env});
    }

    testsupport::TemporaryFolder temporary_{"lcd-kernel-run-"};
    fs::path folder_;
};

TEST_F(BothBuilds, DefaultRunPrintsAndShowsWhatTheSimulatedRunDoes) {
    const ProgramRun sim = run(LCD_DEMO_SIM, "sim");
    const ProgramRun kernel = run(LCD_DEMO_KERNEL_SIM, "kernel");

    EXPECT_EQ(kernel.exitStatus, 0) << kernel.err;
    EXPECT_EQ(sim.exitStatus, 0) << sim.err;
    EXPECT_EQ(kernel.out, sim.out);
    EXPECT_EQ(kernel.err, "") << "no protocol note, no failure";
    const std::set<std::string> snapshots = pngsIn(folder_ / "sim");
    EXPECT_EQ(snapshots.size(), 12u);
    EXPECT_EQ(pngsIn(folder_ / "kernel"), snapshots);
    for (const std::string& name : snapshots) {
        EXPECT_EQ(describeDifference(readImage(folder_ / "kernel" / name),
                                     readImage(folder_ / "sim" / name)),
                  "")
            << name;
    }
    const fs::path goldens = kSource / "tests/e2e/golden";
    for (const auto& [snapshot, golden] : testsupport::kDefaultRunGoldens) {
        EXPECT_EQ(describeDifference(readImage(folder_ / "kernel" / snapshot),
                                     readImage(goldens / golden)),
                  "")
            << snapshot;
    }
}

// Byte for byte, level for level: without presses, and with every key pressed for less than
// one repaint of its box. The default key script holds each key for 200 ms, and the key panel
// repaints a held key's box for as long as it is held, so the number of repaints follows how
// long one takes: that one differs (a message per run of one level against a transfer per
// byte), the bytes of each repaint do not.
TEST_F(BothBuilds, PanelGetsTheRegisterBuildsBytes) {
    const struct {
        const char* name;
        const char* keys;
        std::size_t leastBytes;  // the whole run up to the key panel at least
    } scripts[] = {
        {"no presses", "", 100'000},
        {"every key briefly",
         "UP@300+5,DOWN@800+5,LEFT@1300+5,RIGHT@1800+5,PRESS@2300+5,K1@2800+5,K2@3300+5,"
         "K3@3800+5",
         250'000},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        const fs::path registerLog = folder_ / "register.log";
        const fs::path kernelLog = folder_ / "kernel.log";
        const ProgramRun registerRun =
            run(BYTE_LOG_REGISTER, "r",
                {{"BOARDSIM_KEYS", script.keys}, {"LCD_BYTE_LOG", registerLog}});
        const ProgramRun kernelRun = run(
            BYTE_LOG_KERNEL, "k", {{"BOARDSIM_KEYS", script.keys}, {"LCD_BYTE_LOG", kernelLog}});
        ASSERT_EQ(registerRun.exitStatus, 0) << registerRun.err;
        ASSERT_EQ(kernelRun.exitStatus, 0) << kernelRun.err;

        const std::string expected = fileText(registerLog);
        EXPECT_GT(expected.size(), script.leastBytes * 11) << "one line of 11 characters a byte";
        EXPECT_TRUE(fileText(kernelLog) == expected) << "the byte logs differ";
    }
}

// The simulator's settings for a failed start mean for this build what they would on a Pi: a
// user outside the groups gpio and spi, and a start the kernel refuses. Nothing is written.
TEST_F(BothBuilds, FailedStartSettingsFailTheKernelBuildsStart) {
    const struct {
        const char* variable;
        std::string err;
    } cases[] = {
        {"BOARDSIM_ROOT=0",
         "lcd_demo_kernel_sim: permission denied on /dev/gpiochip0: the user must be in the group "
         "gpio; add it with 'sudo usermod -aG gpio,spi $USER', then log in again\n"},
        {"BOARDSIM_FAIL_INIT=1",
         "boardsim: the GPIO chip refuses the board's lines (BOARDSIM_FAIL_INIT=1)\n"
         "lcd_demo_kernel_sim: requesting the board's lines on /dev/gpiochip0 failed: "
         "Input/output error\n"},
    };
    for (const auto& which : cases) {
        SCOPED_TRACE(which.variable);
        const std::string setting = which.variable;
        const std::size_t equals = setting.find('=');
        const ProgramRun kernel = run(LCD_DEMO_KERNEL_SIM, "out",
                                      {{setting.substr(0, equals), setting.substr(equals + 1)}});
        EXPECT_EQ(kernel.exitStatus, 1);
        EXPECT_EQ(kernel.out, "bcm2835 init failed  !!! \r\n");
        EXPECT_EQ(kernel.err, which.err);
        EXPECT_FALSE(fs::exists(folder_ / "out"));
    }
}

// Off a Raspberry Pi the real kernel build fails its start as the register build does, saying
// why and without the advice to run as root.
TEST(KernelBuild, OffAPiFailsItsStartWithoutRootAdvice) {
    for (const auto& entry : fs::directory_iterator("/dev")) {
        if (entry.path().filename().string().starts_with("gpiochip")) {
            GTEST_SKIP() << "this machine has GPIO chips; the real program could start here";
        }
    }
    const ProgramRun run = runProgram(LCD_DEMO_KERNEL, {});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "bcm2835 init failed  !!! \r\n");
    EXPECT_THAT(run.err, StartsWith("lcd_demo_kernel: no GPIO chip of the 40-pin header"));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("root")));
}

}  // namespace
