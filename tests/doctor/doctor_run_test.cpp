// SPDX-License-Identifier: MIT
// lcd-doctor-sim as a process: its checks and --test on the simulated board through the kernel
// door, the test pattern's snapshot against its golden, and the key check with scripts that
// press every input or leave one out.
#include <gmock/gmock.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Root of the source tree, set as a macro at compile time. The golden image is read below it, so
// it is found although the program under test runs in a temporary folder.
const fs::path kSource = LCD_SOURCE_DIR;

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary folder, and the snapshots it reads can only come from its own runs.
class DoctorRun : public ::testing::Test {
  protected:
    // A failed assertion here is fatal and keeps the test body from running. With an empty path,
    // "out" would be resolved against the current directory of the test process instead of a
    // folder of its own.
    void SetUp() override {
        ASSERT_FALSE(temporary_.path().empty());
        folder_ = temporary_.path();
    }

    // Runs the simulator in the test's folder and waits for its status and both output streams.
    // The variables are taken by value, so adding BOARDSIM_OUT leaves the caller's list alone. Two
    // calls within one test share the same "out" folder, which matters to tests that look at the
    // snapshots after a second run.
    ProgramRun run(std::vector<std::string> args, Variables env = {}) {
        env.emplace_back("BOARDSIM_OUT", (folder_ / "out").string());
        // Designated initializers must follow the order in which the options type declares its
        // fields, so a new option has to be put in at its own place.
        return testsupport::runProgram(LCD_DOCTOR_SIM,
                                       {.folder = folder_.string(), .args = args, .env = env});
    }

    testsupport::TemporaryFolder temporary_{"lcd-doctor-run-"};
    // Empty until SetUp has checked the temporary path; the base of every path the tests build for
    // output.
    fs::path folder_;
};

TEST_F(DoctorRun, ChecksAloneDriveNothing) {
    const ProgramRun doctor = run({});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    EXPECT_EQ(doctor.err, "");
    EXPECT_THAT(doctor.out, EndsWith("summary: 26 checks, 26 ok, 0 warnings, 0 faults: the board "
                                     "is ready\n"));
    // Both the prompts ("test: press ...") and the notice that a test was not run start with this
    // word, so its absence shows that neither was printed.
    EXPECT_THAT(doctor.out, Not(HasSubstr("test:")));
    EXPECT_TRUE(testsupport::pngsIn(folder_ / "out").empty()) << "the panel was never started";
}

TEST_F(DoctorRun, JsonHoldsEveryCheck) {
    const ProgramRun doctor = run({"--json"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    // The expected text stops inside the finding, so whatever follows the board's revision is left
    // open; only the order, with the board check first, and the layout are fixed.
    EXPECT_THAT(doctor.out, StartsWith("{\"checks\": [\n  {\"check\": \"board\", \"verdict\": "
                                       "\"ok\", \"finding\": \"Raspberry Pi 4 Model B Rev 1.4"));
    EXPECT_THAT(doctor.out, EndsWith("\n], \"ok\": 26, \"warnings\": 0, \"faults\": 0, "
                                     "\"status\": 0}\n"));
    // Each check stands on a line of its own: 26 lines for the checks, one for the opening and one
    // for the closing totals make 28. A new check changes this number together with the totals
    // above.
    EXPECT_EQ(std::count(doctor.out.begin(), doctor.out.end(), '\n'), 28);
}

// Without root the simulated board's user is outside the groups gpio and spi: the kernel door
// refuses the chip, and the access checks say why, without contradicting it.
TEST_F(DoctorRun, UserWithoutTheGroupsIsToldSoOnce) {
    // The status is 1 because faults were found; bad options give 2, as BadOptionsAreRefused
    // shows.
    const ProgramRun doctor = run({}, {{"BOARDSIM_ROOT", "0"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.err;
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   header chip: permission denied on /dev/gpiochip0: "
                                      "its lines cannot be checked; remedy: 'sudo usermod -aG "
                                      "gpio,spi $USER', then log in again\n"));
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   access gpio: /dev/gpiochip0 (group gpio, mode "
                                      "0660): the user is not in the group gpio; "));
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   access spi: /dev/spidev0.0 (group spi, mode "
                                      "0660): the user is not in the group spi; "));
    // The access checks must not claim that the user may open a device the kernel door has just
    // refused.
    EXPECT_THAT(doctor.out, Not(HasSubstr("may open it")));
    // The total falls from 26 checks to 10 because checks that need the refused chip are not
    // reported one by one. The three faults are the header chip and the two access checks matched
    // above, which leaves 7 ok.
    EXPECT_THAT(doctor.out, EndsWith("summary: 10 checks, 7 ok, 0 warnings, 3 faults: the board "
                                     "cannot work until each fault is mended\n"));
}

// A fault found: --test drives nothing, and says so.
TEST_F(DoctorRun, TestWaitsForTheFaultsToBeMended) {
    const ProgramRun text = run({"--test"}, {{"BOARDSIM_ROOT", "0"}});
    EXPECT_EQ(text.exitStatus, 1) << text.err;
    // The match runs across the line break, so the notice has to stand directly before the
    // summary, and the summary still counts the 10 checks made.
    EXPECT_THAT(text.out,
                HasSubstr("\ntest: not run: mend the faults first\nsummary: 10 checks, "));
    const ProgramRun json = run({"--test", "--json"}, {{"BOARDSIM_ROOT", "0"}});
    EXPECT_EQ(json.exitStatus, 1) << json.err;
    EXPECT_THAT(json.out, EndsWith("\n], \"ok\": 7, \"warnings\": 0, \"faults\": 3, "
                                   "\"status\": 1}\n"));
    // Prompts go to standard output in the text form and to standard error with --json, so the
    // streams are searched together.
    EXPECT_THAT(text.out + json.out + json.err, Not(HasSubstr("test: press")));
    // The folder may not exist when the panel was not started. The existence test comes first so
    // that the listing is asked for only when there is something to list.
    EXPECT_TRUE(!fs::exists(folder_ / "out") || testsupport::pngsIn(folder_ / "out").empty())
        << "the panel was never started";
}

// With --test the prompts go to standard error, the JSON alone to standard output; the board
// starts quietly.
TEST_F(DoctorRun, JsonOfATestHoldsItsChecksOnly) {
    // BOARDSIM_KEYS is left unset here, and the simulated board then presses every input by
    // itself. The test adds ten checks to the 26: one for each of the eight inputs and two more,
    // the backlight among them, which gives 36.
    const ProgramRun doctor = run({"--json", "--test"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.err;
    EXPECT_THAT(doctor.out, StartsWith("{\"checks\": [\n"));
    EXPECT_THAT(doctor.out, HasSubstr("\n  {\"check\": \"key K3\", \"verdict\": \"ok\", "));
    EXPECT_THAT(doctor.out, EndsWith("\n], \"ok\": 36, \"warnings\": 0, \"faults\": 0, "
                                     "\"status\": 0}\n"));
    EXPECT_THAT(doctor.err, Not(HasSubstr("bcm2835")));
    EXPECT_THAT(doctor.err, HasSubstr("test: press key K3 (GPIO 16, pin 36)\n"));
}

TEST_F(DoctorRun, TestShowsThePatternAndSeesEveryKey) {
    const ProgramRun doctor = run({"--test"});
    EXPECT_EQ(doctor.exitStatus, 0) << doctor.out << doctor.err;
    for (const char* key : {"UP", "DOWN", "LEFT", "RIGHT", "PRESS", "K1", "K2", "K3"}) {
        // The line break in front ties the verdict to the start of a line, and the colon behind
        // ends the key's name. Verdicts are padded to eight columns: "ok" takes six spaces and
        // "fault" three, so a change of the padding breaks these matches.
        EXPECT_THAT(doctor.out, HasSubstr(std::string("\nok      key ") + key + ": ")) << key;
    }
    EXPECT_THAT(doctor.out, HasSubstr("\ntest: press joystick left (GPIO 5, pin 29)\n"));
    EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 36 ok, 0 warnings, 0 faults: the board "
                                     "is ready\n"));
    const fs::path out = folder_ / "out";
    // The comparison gives an empty text for equal images and otherwise says how they differ,
    // which then shows in the failure message. The snapshots' numbers follow the order of the
    // steps: pattern, backlight off, backlight on.
    EXPECT_EQ(testsupport::describeDifference(
                  testsupport::readImage(out / "01-test-pattern.png"),
                  testsupport::readImage(kSource / "tests/doctor/golden/test-pattern.png")),
              "");
    const boardsim::GlassImage dark = testsupport::readImage(out / "02-backlight-off.png");
    // The lambda's parameter is a reference, so the braces bind a value-initialized pixel, with
    // every channel zero, and each pixel is compared with that.
    EXPECT_TRUE(std::all_of(dark.pixels.begin(), dark.pixels.end(), [](const auto& pixel) {
        return pixel == decltype(pixel){};
    })) << "the backlight off shows black";
    // Switching the backlight must leave the panel's contents as they were: the picture after it
    // comes back on has to equal the first one, without being drawn again differently.
    EXPECT_EQ(testsupport::readImage(out / "03-backlight-on.png"),
              testsupport::readImage(out / "01-test-pattern.png"));
}

TEST_F(DoctorRun, KeyNeverSeenIsAFaultOfItsLine) {
    // Each entry of the script names an input, its start and its length. The starts are 500 apart
    // from 300 on, and the place at 1300, where LEFT would come, is left out. BOARDSIM_END is far
    // behind the last press, so the missing input runs into its timeout and not into the end of
    // the run.
    const ProgramRun doctor =
        run({"--test", "--key-timeout", "2"},
            {{"BOARDSIM_KEYS",
              "UP@300+200,DOWN@800+200,RIGHT@1800+200,PRESS@2300+200,K1@2800+200,K2@3300+200,"
              "K3@3800+200"},
             {"BOARDSIM_END", "30000"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    EXPECT_THAT(doctor.out,
                HasSubstr("\nfault   key LEFT: joystick left (GPIO 5, pin 29): not seen within 2 "
                          "s; remedy: check the board's contact on header pin 29 and that GPIO 5 "
                          "reads 0 while the key is held ('gpioget')\n"));
    // One missing input must not spoil the others: the remaining seven are still ok, so the
    // summary counts 35 ok and one fault, with "fault" in the singular.
    for (const char* key : {"UP", "DOWN", "RIGHT", "PRESS", "K1", "K2", "K3"}) {
        EXPECT_THAT(doctor.out, HasSubstr(std::string("\nok      key ") + key + ": ")) << key;
    }
    EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 35 ok, 0 warnings, 1 fault: the board "
                                     "cannot work until each fault is mended\n"));
}

// A line that reads 0 from the start (no pull-up: the board not seated) is not a press.
TEST_F(DoctorRun, LineHeldAllAlongIsNoPress) {
    // K2 is held from 0 to 29000 of a run of 30000, so its line is already low when the test first
    // reads it and is not released while the test waits. UP gets a normal press, to show that a
    // line held down does not hide another input.
    const ProgramRun doctor =
        run({"--test", "--key-timeout", "1"},
            {{"BOARDSIM_KEYS", "K2@0+29000,UP@300+200"}, {"BOARDSIM_END", "30000"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    EXPECT_THAT(doctor.out, HasSubstr("\nok      key UP: "));
    EXPECT_THAT(doctor.out,
                HasSubstr("\nfault   key K2: key K2 (GPIO 20, pin 38): read 0 (held) all the "
                          "time, never released; remedy: check that the board sits on the "
                          "header, pin 38 in place: the board pulls GPIO 20 up, to 1 while the "
                          "key is released\n"));
    // K1 is absent from the script and K2 is held throughout; the two must get different findings,
    // since their remedies differ.
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   key K1: key K1 (GPIO 21, pin 40): not seen "
                                      "within 1 s; "));
}

TEST_F(DoctorRun, BadOptionsAreRefused) {
    // Each row must have at least one argument, because the failure messages below call
    // args.back(), which is undefined for an empty vector. The values 0 and 601 lie just outside
    // the range of 1 to 600, and "5s" shows that text after the digits is refused too.
    const struct {
        std::vector<std::string> args;
        std::string message;  // the first line on standard error
    } cases[] = {
        {{"--frobnicate"}, "lcd-doctor: unknown option --frobnicate\n"},
        {{"--test", "--key-timeout", "0"}, "lcd-doctor: --key-timeout takes 1 to 600 seconds\n"},
        {{"--test", "--key-timeout", "601"}, "lcd-doctor: --key-timeout takes 1 to 600 seconds\n"},
        {{"--test", "--key-timeout", "5s"}, "lcd-doctor: --key-timeout takes 1 to 600 seconds\n"},
        {{"--test", "--key-timeout"},
         "lcd-doctor: --key-timeout needs a value: 1 to 600 seconds\n"},
        {{"--register", "--test"},
         "lcd-doctor: --test drives the board through the kernel build; leave out --register\n"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramRun doctor = run(args);
        EXPECT_EQ(doctor.exitStatus, 2) << args.back();
        EXPECT_EQ(doctor.out, "") << args.back();
        // Keeps the first line with its line break, so any text after it is free to change. If
        // there is no line break, find returns npos, adding 1 wraps to 0, and the empty text fails
        // the comparison.
        EXPECT_EQ(doctor.err.substr(0, doctor.err.find('\n') + 1), message) << args.back();
    }
}

// The key script presses nothing: each input is waited for its whole time, not cut short by the
// simulated board's default end, and each is a fault; the report is whole.
TEST_F(DoctorRun, InputsNeverPressedAreEachWaitedFor) {
    // Each pass waits one second for each of eight inputs, so the two forms together take at least
    // 16 seconds; a longer timeout here lengthens the test sixteenfold.
    for (const bool json : {false, true}) {
        const ProgramRun doctor =
            run(json ? std::vector<std::string>{"--test", "--json", "--key-timeout", "1"}
                     : std::vector<std::string>{"--test", "--key-timeout", "1"},
                {{"BOARDSIM_KEYS", ""}});
        EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
        // K3 is the last of the inputs, so its prompt shows that the test went through the whole
        // list. With --json the prompts move to standard error and must be looked for there.
        EXPECT_THAT(json ? doctor.err : doctor.out,
                    HasSubstr("test: press key K3 (GPIO 16, pin 36)\n"));
        if (json) {
            EXPECT_THAT(doctor.out,
                        HasSubstr("\n  {\"check\": \"key K3\", \"verdict\": \"fault\", "
                                  "\"finding\": \"key K3 (GPIO 16, pin 36): not seen within 1 "
                                  "s\", "));
            // The eight faults are exactly the eight inputs; the other 28 checks, the 26 standing
            // ones and two from the test, stay ok.
            EXPECT_THAT(doctor.out, EndsWith("\n], \"ok\": 28, \"warnings\": 0, \"faults\": 8, "
                                             "\"status\": 1}\n"));
        } else {
            EXPECT_THAT(doctor.out, HasSubstr("\nfault   key UP: joystick up (GPIO 6, pin 31): "
                                              "not seen within 1 s; "));
            EXPECT_THAT(doctor.out, HasSubstr("\nfault   key K3: key K3 (GPIO 16, pin 36): not "
                                              "seen within 1 s; "));
            EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 28 ok, 0 warnings, 8 faults: the "
                                             "board cannot work until each fault is mended\n"));
        }
    }
}

// A script of one press, without an end of its own: the run goes on until the test is done.
TEST_F(DoctorRun, ShortScriptDoesNotEndTheTest) {
    const ProgramRun doctor =
        run({"--test", "--key-timeout", "1"}, {{"BOARDSIM_KEYS", "UP@300+200"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    EXPECT_THAT(doctor.out, HasSubstr("\nok      key UP: "));
    EXPECT_THAT(doctor.out, HasSubstr("\nfault   key K3: key K3 (GPIO 16, pin 36): not seen "
                                      "within 1 s; "));
    // One press moves one input from fault to ok, so the 28 and 8 of a run without presses become
    // 29 and 7.
    EXPECT_THAT(doctor.out, EndsWith("summary: 36 checks, 29 ok, 0 warnings, 7 faults: the board "
                                     "cannot work until each fault is mended\n"));
}

// The run ends (BOARDSIM_END) while the test waits for the second input: the inputs not tested
// are faults, and the report is whole.
TEST_F(DoctorRun, RunEndingFirstLeavesInputsNotTested) {
    const std::string notTested = "remedy: run 'lcd-doctor --test' again and let it finish";
    // No --key-timeout is given: the default has to outlast what is left of the run after UP is
    // seen, or DOWN would be reported as not seen instead of not tested.
    const ProgramRun text =
        run({"--test"}, {{"BOARDSIM_KEYS", "UP@100+100"}, {"BOARDSIM_END", "3000"}});
    EXPECT_EQ(text.exitStatus, 1) << text.out << text.err;
    EXPECT_THAT(text.out, HasSubstr("\nok      backlight: "));
    EXPECT_THAT(text.out, HasSubstr("\nok      key UP: "));
    // Two findings are told apart: DOWN had been prompted for when the run ended, while the inputs
    // after it had not been reached. Both carry the same remedy.
    EXPECT_THAT(text.out, HasSubstr("\nfault   key DOWN: joystick down (GPIO 19, pin 35): not "
                                    "tested: the run ended while it was awaited; " +
                                    notTested + "\n"));
    EXPECT_THAT(text.out, HasSubstr("\nfault   key K3: key K3 (GPIO 16, pin 36): not tested: the "
                                    "run ended before it was asked for; " +
                                    notTested + "\n"));
    // LEFT comes after DOWN, so a prompt for it would mean that the test went on after the run had
    // ended.
    EXPECT_THAT(text.out, Not(HasSubstr("test: press joystick left")));
    EXPECT_THAT(text.out, EndsWith("summary: 36 checks, 29 ok, 0 warnings, 7 faults: the board "
                                   "cannot work until each fault is mended\n"));

    const ProgramRun json =
        run({"--test", "--json"}, {{"BOARDSIM_KEYS", "UP@100+100"}, {"BOARDSIM_END", "3000"}});
    EXPECT_EQ(json.exitStatus, 1) << json.out << json.err;
    EXPECT_THAT(json.out, StartsWith("{\"checks\": [\n"));
    // In JSON the remedy is a field of its own, so the finding closes right after the reason,
    // where the text form goes on with a semicolon.
    EXPECT_THAT(json.out, HasSubstr("\"finding\": \"key K2 (GPIO 20, pin 38): not tested: the run "
                                    "ended before it was asked for\", "));
    EXPECT_THAT(json.out, EndsWith("\n], \"ok\": 29, \"warnings\": 0, \"faults\": 7, "
                                   "\"status\": 1}\n"));
}

// A board that does not start: the JSON's remedy points at standard error, where the cause is.
TEST_F(DoctorRun, FailedStartPointsAtItsMessage) {
    const ProgramRun doctor = run({"--test", "--json"}, {{"BOARDSIM_FAIL_INIT", "1"}});
    EXPECT_EQ(doctor.exitStatus, 1) << doctor.out << doctor.err;
    // The start is quiet: its cause is in the finding itself.
    EXPECT_THAT(doctor.out, HasSubstr("{\"check\": \"start\", \"verdict\": \"fault\", "
                                      "\"finding\": \"the board does not start: requesting the "
                                      "board's lines on /dev/gpiochip0 failed: Input/output "
                                      "error\", \"remedy\": \"mend what it names, then test "
                                      "again\"}"));
    // The simulated board names the variable on standard error, which shows that the start failed
    // by request and not for some other reason.
    EXPECT_THAT(doctor.err, HasSubstr("BOARDSIM_FAIL_INIT=1"));
}

// The main output cannot be written (a full device of the test's own, or standard output
// closed): status 1, or 2 for the usage text, with the reason on standard error.
TEST_F(DoctorRun, FailedWritesOfTheOutputAreFailures) {
    const fs::path full = folder_ / "full";
    // On Linux, character device 1,7 is the one that /dev/full names: each write to it fails with
    // ENOSPC. Making a device node needs the right to do so, normally root, and a file system that
    // allows devices; the assertion stops the test with the system's reason otherwise.
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0) << std::strerror(errno);
    const struct {
        std::vector<std::string> args;
        // Shell text that is pasted unquoted into the command, so the shell itself expands $FULL
        // or closes the descriptor.
        const char* redirection;
        int status;
        const char* reason;
    } cases[] = {
        {{}, ">\"$FULL\"", 1, "No space left on device"},
        {{"--json"}, ">\"$FULL\"", 1, "No space left on device"},
        {{"--test", "--json"}, ">\"$FULL\"", 1, "No space left on device"},
        {{"--help"}, ">\"$FULL\"", 2, "No space left on device"},
        {{}, ">&-", 1, "Bad file descriptor"},
        {{"--json"}, ">&-", 1, "Bad file descriptor"},
    };
    for (const auto& [args, redirection, status, reason] : cases) {
        // The shell is needed because run() starts the program directly and offers no redirection.
        // After -c and the command text, the program's path becomes $0 and the row's arguments
        // become "$@", so {"--json"} runs as: exec program --json >"$FULL". With exec the program
        // replaces the shell, and the status seen is its own.
        std::vector<std::string> shell = {"-c", std::string("exec \"$0\" \"$@\" ") + redirection,
                                          LCD_DOCTOR_SIM};
        shell.insert(shell.end(), args.begin(), args.end());
        // This call does not pass through run(), so it has to set BOARDSIM_OUT itself to keep
        // snapshots inside the test's folder.
        const ProgramRun doctor = testsupport::runProgram(
            "/bin/sh",
            {.folder = folder_.string(),
             .args = shell,
             .env = {{"FULL", full.string()}, {"BOARDSIM_OUT", (folder_ / "out").string()}}});
        // Some rows have no arguments, so back() is called only on a list that holds one.
        const std::string name = (args.empty() ? "" : args.back()) + " " + redirection;
        EXPECT_EQ(doctor.exitStatus, status) << name << doctor.err;
        EXPECT_THAT(
            doctor.err,
            HasSubstr(std::string("lcd-doctor: cannot write to standard output: ") + reason + "\n"))
            << name;
    }
}

// Every mark of the pattern can be seen, read from the snapshot as the glass shows it: the
// one-pixel edges along their whole length, and each bar in its colour inside a grey frame,
// the black one too.
TEST_F(DoctorRun, PatternShowsEveryMark) {
    const ProgramRun doctor = run({"--test"});
    // Fatal, since the pixel checks below make sense only for a snapshot from a complete run.
    ASSERT_EQ(doctor.exitStatus, 0) << doctor.out << doctor.err;
    const boardsim::GlassImage glass = testsupport::readImage(folder_ / "out/01-test-pattern.png");
    using boardsim::Rgb888;
    // Colours are compared exactly, as the snapshot gives them. The grey's channels are not equal:
    // green is 130, red and blue are 132.
    constexpr Rgb888 kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
        kBlack{0, 0, 0}, kGrey{132, 130, 132};
    // The top and bottom rows are checked over all 128 columns, so the four corners belong to red
    // and blue. That is why the loop for the left and right edges runs from 1 to 126 only.
    for (unsigned i = 0; i < 128; ++i) {
        EXPECT_EQ(glass.at(i, 0), kRed) << "top edge at " << i;
        EXPECT_EQ(glass.at(i, 127), kBlue) << "bottom edge at " << i;
    }
    for (unsigned v = 1; v < 127; ++v) {
        EXPECT_EQ(glass.at(0, v), kGreen) << "left edge at " << v;
        // The neighbouring column must differ, which proves that the edge is one pixel wide and
        // not a thicker band.
        EXPECT_NE(glass.at(1, v), kGreen) << "beside the left edge at " << v;
        EXPECT_EQ(glass.at(127, v), kYellow) << "right edge at " << v;
        EXPECT_NE(glass.at(126, v), kYellow) << "beside the right edge at " << v;
    }
    constexpr Rgb888 kBars[] = {{255, 255, 255}, kYellow, {0, 255, 255}, kGreen,
                                {255, 0, 255},   kRed,    kBlue,         kBlack};
    for (unsigned bar = 0; bar < 8; ++bar) {
        // Samples the middle of each bar. The bars are 15 pixels wide and start at column 4, so
        // bar 0 is read at 4 + 0 + 7 = 11 and bar 7 at 4 + 105 + 7 = 116; the last one ends at
        // column 123, just inside the frame. Row 72 lies halfway between the frame's rows 39 and
        // 104.
        EXPECT_EQ(glass.at(4 + 15 * bar + 7, 72), kBars[bar]) << "bar " << bar;
    }
    // The frame spans columns 3 to 124 and rows 39 to 104. Both loops include the end points, so
    // its corners are checked twice and a gap there is found.
    for (unsigned u = 3; u <= 124; ++u) {
        EXPECT_EQ(glass.at(u, 39), kGrey) << "above the bars at " << u;
        EXPECT_EQ(glass.at(u, 104), kGrey) << "below the bars at " << u;
    }
    for (unsigned v = 39; v <= 104; ++v) {
        EXPECT_EQ(glass.at(3, v), kGrey) << "left of the bars at " << v;
        EXPECT_EQ(glass.at(124, v), kGrey) << "right of the bars at " << v;
        // The column outside the frame is black like the last bar, so the grey line at 124 is all
        // that sets that bar off from the background.
        EXPECT_EQ(glass.at(125, v), kBlack) << "between the frame and the right edge at " << v;
    }
}

}  // namespace
