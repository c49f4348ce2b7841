// SPDX-License-Identifier: MIT
// lcd-show chooses its board when it starts (--board), and its clock reaches the board through
// the device layer: run as a process on this machine, which is no Raspberry Pi.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ShowBoard : public ::testing::Test {
  protected:
    testsupport::ProgramRun show(const std::vector<std::string>& args) {
        fs::remove_all(folder_ / "out");
        return testsupport::runProgram(
            LCD_SHOW, {.folder = folder_.string(), .args = args, .env = {{"BOARDSIM_OUT", "out"}}});
    }
    // The "bus ms" of the run report's stage that drew the screen.
    std::string busMsOfTheScreen() {
        std::ifstream report(folder_ / "out" / "report.txt");
        for (std::string line; std::getline(report, line);) {
            if (line.starts_with("demonstration screen")) {
                std::istringstream fields(line.substr(20));
                std::string bytes, commands, pixels, virtualMs, busMs;
                fields >> bytes >> commands >> pixels >> virtualMs >> busMs;
                return bytes + " bytes, " + busMs + " ms";
            }
        }
        return "no such stage";
    }

    testsupport::TemporaryFolder folder_{"show-board-"};
};

// The rate asked for is the one the screen's bytes take on the simulated wire (250 MHz divided).
TEST_F(ShowBoard, ClockReachesTheBoard) {
    struct Case {
        const char* hz;
        const char* bus;
    };
    for (const Case& c :
         {Case{"15000000", "32779 bytes, 18.880 ms"},     // 250 MHz / 18: 576 ns a byte
          Case{"8000000", "32779 bytes, 33.565 ms"},      // 1024 ns a byte
          Case{"1953125", "32779 bytes, 134.262 ms"}}) {  // 4096 ns a byte
        SCOPED_TRACE(c.hz);
        const auto shown = show({"--board", "sim", "--clock", c.hz, "--clear"});
        ASSERT_EQ(shown.exitStatus, 0) << shown.err;
        EXPECT_EQ(busMsOfTheScreen(), c.bus);
    }
}

TEST_F(ShowBoard, AutoIsTheSimulatedBoardOffAPi) {
    if (fs::exists("/sys/firmware/devicetree/base/model")) {
        GTEST_SKIP() << "this machine has a device tree";
    }
    const auto shown = show({"--clear"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_EQ(shown.out, "");
    EXPECT_TRUE(fs::exists(folder_ / "out" / "01-final.png"));
}

TEST_F(ShowBoard, AnUnknownBoardIsAUsageError) {
    const auto shown = show({"--board", "moon", "--clear"});
    EXPECT_EQ(shown.exitStatus, 2);
    EXPECT_THAT(shown.err, StartsWith("lcd-show: \"moon\" is no value for --board\n"));
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

// The hardware backends on a machine that is no Pi: a clear error with its cause, status 1,
// nothing on standard output. The register backend's check refuses before the library maps
// anything, so it runs only where there is no device tree at all.
TEST_F(ShowBoard, AHardwareBackendOffAPiSaysWhy) {
    const auto kernel = show({"--board", "kernel", "--clear"});
    EXPECT_EQ(kernel.exitStatus, 1);
    EXPECT_EQ(kernel.out, "");
    EXPECT_THAT(kernel.err, StartsWith("lcd-show: "));
    EXPECT_THAT(kernel.err, HasSubstr("GPIO chip")) << kernel.err;
    if (fs::exists("/sys/firmware/devicetree/base/compatible")) {
        return;
    }
    const auto registers = show({"--board", "register", "--clear"});
    EXPECT_EQ(registers.exitStatus, 1);
    EXPECT_EQ(registers.out, "");
    EXPECT_THAT(registers.err, StartsWith("lcd-show: no device tree: not a Raspberry Pi; "
                                          "nothing mapped"));
}

}  // namespace
