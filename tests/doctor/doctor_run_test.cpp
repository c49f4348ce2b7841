// SPDX-License-Identifier: MIT
// lcd-doctor-sim as a process: its checks and --test on the simulated board through the kernel
// door, the test pattern's snapshot against its golden, and the key check with scripts that
// press every input or leave one out.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "image_diff.h"
#include "program_run.h"
#include "snapshot_files.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::ProgramRun;
using testsupport::Variables;

// The goldens are read from the source tree through this path, while what a run writes stays in
// the test's temporary folder. The build has to define LCD_SOURCE_DIR as a string.
const fs::path kSource = LCD_SOURCE_DIR;

// GoogleTest makes a new fixture object for each test, so every test has its own folder and never
// counts or compares another test's snapshots.
class DoctorRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path would turn folder_ / "out" into a relative path, outside the temporary
        // folder. A fatal failure in SetUp keeps the test body from running at all.
        ASSERT_FALSE(temporary_.path().empty());
        folder_ = temporary_.path();
    }

    // Each call starts the doctor once. The variables come by value because the output folder is
    // added to them, so a test passes only what its own case needs.
    ProgramRun run(std::vector<std::string> args, Variables env = {}) {
        // The tests look for snapshots in this same "out" folder, so the two paths must stay
        // alike.
        env.emplace_back("BOARDSIM_OUT", (folder_ / "out").string());
        return testsupport::runProgram(LCD_DOCTOR_SIM,
                                       {.folder = folder_.string(), .args = args, .env = env});
    }

    testsupport::TemporaryFolder temporary_{"lcd-doctor-run-"};
    fs::path folder_;
};

TEST_F(DoctorRun, ChecksAloneDriveNothing) {
    const ProgramRun doctor = run({});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    EXPECT_EQ(doctor.err, "");
    // Matching the end of the output also proves that nothing follows the summary. The total, 26
    // here, changes with every check added or removed.
    EXPECT_THAT(doctor.out, EndsWith("summary: 26 checks, 26 ok, 0 warnings, 0 faults: the board "
                                     "is ready\n"));
    EXPECT_THAT(doctor.out, Not(HasSubstr("test:")));
    EXPECT_TRUE(testsupport::pngsIn(folder_ / "out").empty()) << "the panel was never started";
}

TEST_F(DoctorRun, JsonHoldsEveryCheck) {
    const ProgramRun doctor = run({"--json"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    EXPECT_THAT(doctor.out, StartsWith("{\"checks\": [\n  {\"check\": \"board\", \"verdict\": "
                                       "\"ok\", \"finding\": \"Raspberry Pi 4 Model B Rev 1.4"));
    EXPECT_THAT(doctor.out, EndsWith("\n], \"ok\": 26, \"warnings\": 0, \"faults\": 0, "
                                     "\"status\": 0}\n"));
    // One line break after the opening bracket, one after each of the 26 checks (the last stands
    // before the closing bracket) and one at the very end: 1 + 26 + 1 = 28.
    EXPECT_EQ(std::count(doctor.out.begin(), doctor.out.end(), '\n'), 28);
}

// With --test the prompts and the device layer's lines go to standard error, the JSON alone to
// standard output.
TEST_F(DoctorRun, JsonOfATestHoldsItsChecksOnly) {
    const ProgramRun doctor = run({"--json", "--test"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    EXPECT_THAT(doctor.out, StartsWith("{\"checks\": [\n"));
    EXPECT_THAT(doctor.out, HasSubstr("\n  {\"check\": \"key K3\", \"verdict\": \"ok\", "));
    // Ten checks more than without --test (26 + 10 = 36); the keys account for eight of them.
    EXPECT_THAT(doctor.out, EndsWith("\n], \"ok\": 36, \"warnings\": 0, \"faults\": 0, "
                                     "\"status\": 0}\n"));
    EXPECT_THAT(doctor.err, HasSubstr("bcm2835 init success"));
    EXPECT_THAT(doctor.err, HasSubstr("test: press key K3 (GPIO 16, pin 36)\n"));
}

TEST_F(DoctorRun, TestShowsThePatternAndSeesEveryKey) {
    const ProgramRun doctor = run({"--test"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.out << doctor.err;
    for (const char* key : {"UP", "DOWN", "LEFT", "RIGHT", "PRESS", "K1", "K2", "K3"}) {
        // The leading line break ties the match to the start of a line, and the colon ends the
        // key's name, so only that key's own verdict line can match.
        EXPECT_THAT(doctor.out, HasSubstr(std::string("\nok      key ") + key + ": ")) << key;
    }
    EXPECT_THAT(doctor.out, HasSubstr("\ntest: press joystick left (GPIO 5, pin 29)\n"));
    EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 36 ok, 0 warnings, 0 faults: the board "
                                     "is ready\n"));
    const fs::path out = folder_ / "out";
    // An empty description means that the images are equal; otherwise the failure message carries
    // the difference itself.
    EXPECT_EQ(testsupport::describeDifference(
                  testsupport::readImage(out / "01-test-pattern.png"),
                  testsupport::readImage(kSource / "tests/doctor/golden/test-pattern.png")),
              "");
    const boardsim::GlassImage dark = testsupport::readImage(out / "02-backlight-off.png");
    // The empty braces make a pixel with every channel zero, which is black, so one lit pixel
    // anywhere fails the check.
    EXPECT_TRUE(std::all_of(dark.pixels.begin(), dark.pixels.end(), [](const auto& pixel) {
        return pixel == decltype(pixel){};
    })) << "the backlight off shows black";
    // The picture must outlast the dark phase: with the backlight on again the glass shows exactly
    // what the first snapshot held.
    EXPECT_EQ(testsupport::readImage(out / "03-backlight-on.png"),
              testsupport::readImage(out / "01-test-pattern.png"));
}

TEST_F(DoctorRun, KeyNeverSeenIsAFaultOfItsLine) {
    // An entry reads key@start+length. The starts step by 500 from 300, and the slot at 1300,
    // where LEFT would come, is left out.
    const ProgramRun doctor =
        run({"--test", "--key-timeout", "2"},
            {{"BOARDSIM_KEYS",
              "UP@300+200,DOWN@800+200,RIGHT@1800+200,PRESS@2300+200,K1@2800+200,K2@3300+200,"
              "K3@3800+200"},
             {"BOARDSIM_END", "30000"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    // The 2 s in the finding is the value given to --key-timeout, so this also shows that the
    // option reaches the key check.
    EXPECT_THAT(doctor.out,
                HasSubstr("\nfault   key LEFT: joystick left (GPIO 5, pin 29): not seen within 2 "
                          "s; remedy: check the board's contact on header pin 29 and that GPIO 5 "
                          "reads 0 while the key is held ('gpioget')\n"));
    // The missing key must not cost the others their verdict, neither those before it nor those
    // after it.
    for (const char* key : {"UP", "DOWN", "RIGHT", "PRESS", "K1", "K2", "K3"}) {
        EXPECT_THAT(doctor.out, HasSubstr(std::string("\nok      key ") + key + ": ")) << key;
    }
    // 35 ok and 1 fault still add up to 36: a key that fails is counted, not dropped. A single
    // fault is written in the singular.
    EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 35 ok, 0 warnings, 1 fault: the board "
                                     "cannot work until each fault is mended\n"));
}

// A line that reads 0 from the start (no pull-up: the board not seated) is not a press.
TEST_F(DoctorRun, LineHeldAllAlongIsNoPress) {
    // K2 is down from 0 to 29000, so its line never shows a release while the keys are waited for.
    // UP is the only ordinary press in the script.
    const ProgramRun doctor =
        run({"--test", "--key-timeout", "1"},
            {{"BOARDSIM_KEYS", "K2@0+29000,UP@300+200"}, {"BOARDSIM_END", "30000"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    // A line stuck at 0 must not hide a real press on another one.
    EXPECT_THAT(doctor.out, HasSubstr("\nok      key UP: "));
    EXPECT_THAT(doctor.out,
                HasSubstr("\nfault   key K2: key K2 (GPIO 20, pin 38): read 0 (held) all the "
                          "time, never released; remedy: check that the board sits on the "
                          "header, pin 38 in place: the board pulls GPIO 20 up, to 1 while the "
                          "key is released\n"));
    // K1 is absent from the script, so its line stays released: the finding has to differ from
    // that of K2, which was held throughout.
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   key K1: key K1 (GPIO 21, pin 40): not seen "
                                      "within 1 s; "));
}

TEST_F(DoctorRun, BadOptionsAreRefused) {
    // Only the first list names its type: the type of the range is deduced from it, and the plain
    // braces after it are converted to match.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                                 {"--test", "--key-timeout", "0"},
                                                 {"--test", "--key-timeout", "5s"},
                                                 {"--register", "--test"}}) {
        const ProgramRun doctor = run(args);
        // Status 2 sets a refused command line apart from status 1, which means that the checks
        // ran and found a fault.
        EXPECT_EQ(doctor.exitStatus, 2) << args[0];
        // Empty standard output shows that the refusal comes before any check is reported.
        EXPECT_EQ(doctor.out, "") << args[0];
        EXPECT_THAT(doctor.err, StartsWith("lcd-doctor: ")) << args[0];
    }
}

}  // namespace
