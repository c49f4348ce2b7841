// SPDX-License-Identifier: MIT
// lcd-doctor's checks in this process, against the kernel door showing one machine state each:
// the exact lines of every warning and fault, the summary and the exit status.
#include <gmock/gmock.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "board_choice.h"
#include "board_test.h"
#include "case_name.h"
#include "checks.h"
#include "kernel_door.h"
#include "panel_bring_up.h"
#include "report.h"

namespace {

using doctor::Build;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The key of config.txt among the layout's files, so the edits made through replaceInConfig land
// on the text the checks read. The expected findings below spell the same path out in full, so a
// change here has to be made in them too.
constexpr const char* kConfig = "/boot/firmware/config.txt";
// The trailing slash matters twice: names such as driver and modalias are appended straight to it,
// and spiOff uses it as the prefix of everything it removes. Joining needs a std::string on one
// side, as two plain character pointers cannot be added.
constexpr const char* kSpi0 = "/sys/bus/spi/devices/spi0.0/";

// A Raspberry Pi 4 with SPI on, as the doctor finds it ready.
kerneldoor::Layout readyPi(kerneldoor::Layout layout = kerneldoor::pi4Layout()) {
    // The layout comes in by value, so each caller changes a copy of its own. The chip selects are
    // held by the kernel's SPI driver as on a machine with SPI on; spiOff and oneChipSelect later
    // take those holds away again.
    kerneldoor::holdSpiChipSelects(layout);
    return layout;
}

// Replaces the first occurrence only. A text that is not found is a test failure, so a row cannot
// quietly run against an unchanged machine. ASSERT_NE returns from this helper alone: the caller
// carries on with the text as it was, and its own expectations then fail as well. A path the
// layout lacks becomes an empty entry through operator[] and fails in the same way.
void replaceInFile(kerneldoor::Layout& layout, const std::string& path, const std::string& from,
                   const std::string& to) {
    std::string& text = layout.system.files[path];
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

void replaceInConfig(kerneldoor::Layout& layout, const std::string& from, const std::string& to) {
    replaceInFile(layout, kConfig, from, to);
}

// A session without the groups gpio and spi: the kernel refuses the nodes.
void withoutTheGroups(kerneldoor::Layout& layout) {
    // Only the session changes here. /etc/group still lists the user, which is what makes the
    // doctor say that the user was added after the session began; a row for a user who was not
    // added at all must edit that file too.
    layout.chipsDenied = true;
    layout.spidevDenied = true;
    layout.system.identity.groups = {1000};
}

// SPI off in config.txt, so the kernel has no spi0.0, no spidev node and no chip selects held.
void spiOff(kerneldoor::Layout& layout) {
    replaceInConfig(layout, "\ndtparam=spi=on\n", "\n#dtparam=spi=on\n");
    layout.spidevPresent = false;
    // Drops every held line, not just the two chip selects, so a row that wants another holder
    // must add it after this call.
    layout.held.clear();
    // With the files under spi0.0 and the links gone the device itself is absent. That differs
    // from a device bound to another driver, where only spidevPresent is false and the doctor can
    // still name the driver.
    std::erase_if(layout.system.files,
                  [](const auto& file) { return file.first.starts_with(kSpi0); });
    layout.system.links.clear();
}

// The pin controller's record of the header's pins as debugfs shows it, with the devices that
// claim some of them (pin: device and function); everything else unclaimed.
void muxPins(kerneldoor::Layout& layout, const std::map<unsigned, std::string>& claimed) {
    // Builds one line for each pin from 0 to 57. A claimed pin's text goes between the name and "
    // group pins", so a claim of "fe204000.spi (GPIO UNCLAIMED) function alt0" on pin 9 gives "pin
    // 9 (gpio9): fe204000.spi (GPIO UNCLAIMED) function alt0 group pins". A claim for a pin above
    // 57 would be left out without notice.
    std::string text =
        "Pinmux settings per pin\nFormat: pin (name): mux_owner|gpio_owner (strict) hog?\n";
    for (unsigned pin = 0; pin < 58; ++pin) {
        const auto claim = claimed.find(pin);
        text += "pin " + std::to_string(pin) + " (gpio" + std::to_string(pin) + "): " +
                (claim == claimed.end() ? "(MUX UNCLAIMED) (GPIO UNCLAIMED)\n"
                                        : claim->second + " group pins\n");
    }
    // The folder name is that of the Pi 4's pin controller, so this record belongs with a layout
    // made from pi4Layout, the one readyPi starts from by default.
    layout.system.files["/sys/kernel/debug/pinctrl/fe200000.gpio-pinctrl-bcm2711/pinmux-pins"] =
        text;
    layout.system.files["/sys/kernel/debug/pinctrl/pinctrl-handles"] = "";
}

// SPI0's pins muxed to its controller, as with SPI on, and the process root.
void asRootWithSpi0Muxed(kerneldoor::Layout& layout, std::map<unsigned, std::string> claimed) {
    // The claims come in by value and the loop then writes pins 7 to 11 into them, so a caller's
    // own claim on one of these five is overwritten. Pins 7 and 8, the chip selects, are shown as
    // plain outputs (gpio_out), because the driver switches them itself; 9 to 11 carry the
    // controller's function alt0.
    for (unsigned pin = 7; pin <= 11; ++pin) {
        claimed[pin] =
            "fe204000.spi (GPIO UNCLAIMED) function " + std::string(pin <= 8 ? "gpio_out" : "alt0");
    }
    muxPins(layout, claimed);
    // Reading the pin controller's record goes with being root. The rows that use this helper
    // expect one check more than the same machine seen by the user: 27 instead of 26.
    layout.system.identity = {0, 0, {0}};
}

// The summary is the last element, and the tests rely on that when they compare lines.back(). The
// starting status of -1 is none of the statuses the rows expect (0, 1 and 3), so an outcome that
// was not filled in cannot pass for a real one.
struct Outcome {
    std::vector<std::string> lines;  // every check's line, then the summary
    int status = -1;
};

// What the report prints: the lines of its checks and its summary, or its JSON.
std::string printed(const doctor::Report& report, bool json) {
    // The stream allocates the buffer itself and sets text and size for good only when it is
    // flushed or closed. So the stream is closed first, then the text is copied with its size, and
    // then the buffer is freed; any other order would read a stale pointer or leak.
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    if (json) {
        doctor::printJson(report, out);
    } else {
        // The summary goes after the checks, which puts it on the last line that check() hands on.
        doctor::printChecks(report, 0, out);
        doctor::printSummary(report, out);
    }
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// The checks of a fresh machine in this layout; the board reset again afterwards.
const doctor::Report& checked(const kerneldoor::Layout& layout, Build build) {
    // The report is static and is handed out by reference, so the next call overwrites what an
    // earlier caller still refers to. Take what is needed from it before calling again, as check()
    // does by copying the lines and the status. Because it outlives the call, it must be emptied
    // here, or the findings of the last machine would be counted with the new ones.
    static doctor::Report report;
    report = {};
    // The order counts: the simulated board is reset and configured before the layout is
    // installed, and the checks run only then. The second reset, after the run, keeps this machine
    // from reaching the next test.
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(layout);
    doctor::checkMachine(build, report);
    // Asked while the layout is still installed and before the reset below, so the number is that
    // of this run's descriptors. Each machine state in this file that goes through here is thereby
    // also a test for leaks.
    EXPECT_EQ(kerneldoor::openDescriptors(), 0u) << "the checks leave nothing open";
    boardsim::reset();
    return report;
}

// Works on the printed text and not on the report's fields, so the rows pin exactly what a user
// sees, padding and punctuation included. The outcome holds copies only, so it stays valid when
// check() is called again, as the loops below do.
Outcome check(const kerneldoor::Layout& layout, Build build) {
    const doctor::Report& report = checked(layout, build);
    Outcome outcome{{}, report.exitStatus()};
    std::istringstream lines(printed(report, false));
    // getline takes the newline that ends the last line with it and yields no empty line after it,
    // so the summary really is the last element.
    for (std::string line; std::getline(lines, line);) {
        outcome.lines.push_back(line);
    }
    return outcome;
}

// Picks lines by their verdict word. The verdict is padded to eight characters, so "fault
// spidev" begins with "fault " too, while ok lines and the summary fall through. The printed order
// is kept, and the rows compare in that order.
std::vector<std::string> notOk(const Outcome& outcome) {
    std::vector<std::string> found;
    for (const std::string& line : outcome.lines) {
        if (line.starts_with("warning ") || line.starts_with("fault ")) {
            found.push_back(line);
        }
    }
    return found;
}

// One row is a machine, what is changed on it, the build it is checked for and the full result.
// Only base has a default, so it stands last and most rows leave it out; a row for another model
// names it at the end.
struct MachineCase {
    const char* name;
    // May be empty: nullptr and {} both make an empty function, meaning the base machine is
    // checked as it is.
    std::function<void(kerneldoor::Layout&)> change;
    Build build;
    std::vector<std::string> notOk;  // exactly these warnings and faults, in order
    std::string summary;
    // Follows from the worst verdict in the rows below: 0 when nothing is wrong, 3 when there are
    // only warnings, 1 as soon as there is a fault, with or without warnings beside it.
    int status;
    kerneldoor::Layout base = readyPi();
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MachineCase. Without it a failing row would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const MachineCase& state, std::ostream* out) {
    *out << state.name;
}

// Three suites below feed this one test: Doctor, DoctorTables and DoctorDisplay. The prefixes must
// differ, and within a suite the row names must be unique and made of characters GoogleTest
// accepts in a test name.
class MachineState : public ::testing::TestWithParam<MachineCase> {};

// Runs one row: copy the base, apply the change, check, compare. The findings are compared as a
// whole list, so an extra warning fails a row as surely as an absent one. The summary adds what
// that list cannot show, the number of ok checks, so a check that silently stops running is
// noticed as well.
TEST_P(MachineState, GivesTheseWarningsAndFaults) {
    const MachineCase& state = GetParam();
    // GetParam gives a const reference to a row that lives as long as the suite, so the change is
    // applied to a copy.
    kerneldoor::Layout layout = state.base;
    // Calling an empty std::function throws, so the rows without a change must be passed over
    // here.
    if (state.change) {
        state.change(layout);
    }
    const Outcome outcome = check(layout, state.build);
    EXPECT_THAT(notOk(outcome), ElementsAreArray(state.notOk));
    // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_EQ(outcome.lines.back(), state.summary);
    EXPECT_EQ(outcome.status, state.status);
}

// Starts without the word "remedy: ", so the row must write it in front; the same goes for kSpiOff
// and kOverlayRemedy. The constants whose text begins with "remedy: " are appended after "; "
// alone. Mixing up the two kinds gives a doubled or an absent word and fails the exact comparison.
const std::string kSpiOn =
    "turn it on with dtparam=spi=on in /boot/firmware/config.txt, then reboot";
// For the register build, which needs SPI0 to itself. raspi-config counts the other way round from
// what one might expect: do_spi 1 turns SPI off and do_spi 0 turns it on.
const std::string kSpiOff =
    "turn SPI off: remove dtparam=spi=on from /boot/firmware/config.txt (or run 'sudo "
    "raspi-config nonint do_spi 1'), then reboot";
// The general advice for a line held by somebody else. A holder known to be one of this board's
// own programs gets other advice, as the row DemonstrationStillRunning shows.
const std::string kHeldRemedy =
    "remedy: stop that program, or remove the overlay that claims the line from "
    "/boot/firmware/config.txt and reboot";

// The summary line of so many checks of each verdict.
std::string summary(int checks, int ok, int warnings, int faults) {
    // The worst verdict chooses the closing words, and only a count of exactly one is singular.
    // summary(26, 25, 1, 0) gives "summary: 26 checks, 25 ok, 1 warning, 0 faults: the board
    // should work; see the warnings". The total is taken as given and not added up, so the caller
    // must see to it that checks equals ok plus warnings plus faults.
    const char* meaning = faults > 0     ? "the board cannot work until each fault is mended"
                          : warnings > 0 ? "the board should work; see the warnings"
                                         : "the board is ready";
    return "summary: " + std::to_string(checks) + " checks, " + std::to_string(ok) + " ok, " +
           std::to_string(warnings) + (warnings == 1 ? " warning, " : " warnings, ") +
           std::to_string(faults) + (faults == 1 ? " fault: " : " faults: ") + meaning;
}

// The lines of a machine whose SPI is off, then config.txt's own.
std::vector<std::string> spiOffLines(const std::string& configLine) {
    return {"fault   spidev: /dev/spidev0.0 is missing: SPI is off; remedy: " + kSpiOn,
            "warning gpio 7: pin 26, SPI0 CE1: not held by the SPI driver (SPI is off); remedy: " +
                kSpiOn,
            "warning gpio 8: pin 24, SPI0 CE0, the panel's chip select: not held by the SPI "
            "driver (SPI is off); remedy: " +
                kSpiOn,
            "fault   config.txt: /boot/firmware/config.txt" + configLine +
                "; remedy: add the line dtparam=spi=on (or run 'sudo raspi-config nonint "
                "do_spi 0'), then reboot"};
}

// Printed whenever the chip cannot be opened for want of the group, whether the user is absent
// from /etc/group or only from the session. The access checks after it tell these two apart.
const std::string kChipDenied =
    "fault   header chip: permission denied on /dev/gpiochip0: its lines cannot be checked; "
    "remedy: 'sudo usermod -aG gpio,spi $USER', then log in again";
// For a user whom /etc/group already lists: running usermod again would change nothing, only a new
// session picks the group up.
const std::string kLogInAgain =
    "remedy: log out and in again (or reboot), so that the session gets the group";
// The pin controller names a device and no line of config.txt, so the advice speaks of the
// dtoverlay line of that device.
const std::string kMuxRemedy =
    "remedy: remove the dtoverlay line of that device from /boot/firmware/config.txt, then "
    "reboot";
// Used with findings that quote the line of config.txt, hence only "the line".
const std::string kOverlayRemedy =
    "remove the line (or give the device pins the board leaves free), then reboot";

// The states a user is most likely to meet, for both builds. The count of checks varies with the
// machine: a ready one has 26, and checks whose subject is absent or cannot be opened are left out
// instead of being reported as faults of their own.
INSTANTIATE_TEST_SUITE_P(
    Doctor, MachineState,
    ::
        testing::Values(MachineCase{"ReadyPi4",
                                    nullptr,
                                    Build::Kernel,
                                    {},
                                    summary(26, 26, 0, 0),
                                    0},
                        MachineCase{"ReadyPi5",
                                    nullptr,
                                    Build::Kernel,
                                    {},
                                    summary(26, 26, 0, 0),
                                    0,
                                    readyPi(kerneldoor::pi5Layout())},
                        MachineCase{"SpiOff", spiOff, Build::Kernel,
                                    spiOffLines(" has no dtparam=spi=on: SPI is off"),
                                    summary(23, 19, 2, 2), 1},
                        MachineCase{
                            "FramebufferDriverOnSpi0",
                            [](kerneldoor::Layout& layout) {
                                // Only the spidev node goes; the files of spi0.0 stay. The doctor
                                // can then follow the driver link and name the culprit, where a
                                // machine with SPI off would be told to turn SPI on.
                                layout.spidevPresent = false;
                                // The last part of the link's target is the driver's name, and it
                                // is what the findings quote as fb_panel.
                                layout.system.links[kSpi0 + std::string("driver")] =
                                    "../../../../../../bus/spi/drivers/fb_panel";
                                layout.system.files[kSpi0 + std::string("modalias")] =
                                    "spi:fb_panel\n";
                                layout.held.push_back({0, 25, "dc"});
                                layout.held.push_back({0, 27, "reset"});
                                replaceInConfig(
                                    layout, "[cm4]",
                                    "dtoverlay=fbtft,spi0-0,panel,dc_pin=25,reset_pin=27\n[cm4]");
                            },
                            Build::Kernel,
                            {"fault   spidev: /dev/spidev0.0 is missing: spi0.0 is bound to "
                             "fb_panel, not to "
                             "spidev; remedy: free spi0.0 as the next check says",
                             "fault   spi0.0: bound to fb_panel, a framebuffer panel driver "
                             "(fbtft), which will "
                             "fight the program for SPI0 and the panel's chip select; remedy: "
                             "remove the "
                             "dtoverlay line of a framebuffer panel driver (fbtft) from "
                             "/boot/firmware/config.txt, then reboot",
                             "fault   gpio 25: pin 22, panel data/command: held by \"dc\"; " +
                                 kHeldRemedy,
                             "fault   gpio 27: pin 13, panel reset: held by \"reset\"; " +
                                 kHeldRemedy,
                             "fault   config line 20: "
                             "dtoverlay=fbtft,spi0-0,panel,dc_pin=25,reset_pin=27: a "
                             "framebuffer panel driver (fbtft) takes GPIO 25 (pin 22, panel "
                             "data/command), "
                             "GPIO 27 (pin 13, panel reset); remedy: " +
                                 kOverlayRemedy},
                            summary(24, 19, 0, 5),
                            1},
                        MachineCase{
                            "LineHeldByAnotherProgram",
                            [](kerneldoor::Layout& layout) {
                                // An unknown consumer on a single line. The number of checks stays
                                // at 26 and one ok turns into a fault, since a held line is still
                                // a line that was checked.
                                layout.held.push_back({0, 13, "python3"});
                            },
                            Build::Kernel,
                            {"fault   gpio 13: pin 33, joystick press: held by \"python3\"; " +
                             kHeldRemedy},
                            summary(26, 25, 0, 1),
                            1},
                        MachineCase{"DemonstrationStillRunning",
                                    [](kerneldoor::Layout& layout) {
                                        // The name is what makes the difference here: it is
                                        // recognised as a program of this board, so the advice is
                                        // to stop it and not to look for an overlay in config.txt.
                                        layout.held.push_back({0, 24, "lcd_demo_kernel"});
                                    },
                                    Build::Kernel,
                                    {"fault   gpio 24: pin 18, panel backlight: held by "
                                     "\"lcd_demo_kernel\"; remedy: that "
                                     "program of this board is running: stop it (Ctrl-C, or "
                                     "'systemctl stop' for a "
                                     "service), then start again"},
                                    summary(26, 25, 0, 1),
                                    1},
                        MachineCase{"KeyOverlayOnBoardLine",
                                    [](kerneldoor::Layout& layout) {
                                        // The line in config.txt is enough for the fault. Nothing
                                        // holds GPIO 21 in this layout, so it is the reading of
                                        // the overlay's gpio parameter that is tested and not the
                                        // state of the line.
                                        replaceInConfig(
                                            layout, "[cm4]",
                                            "dtoverlay=gpio-key,gpio=21,keycode=116\n[cm4]");
                                    },
                                    Build::Kernel,
                                    {"fault   config line 20: "
                                     "dtoverlay=gpio-key,gpio=21,keycode=116: a key driver takes "
                                     "GPIO 21 (pin 40, key K1); remedy: " +
                                     kOverlayRemedy},
                                    summary(26, 25, 0, 1),
                                    1},
                        MachineCase{
                            "NotInTheGroups",
                            [](kerneldoor::Layout& layout) {
                                // The user is taken out of the session here and out of /etc/group
                                // below. Both are needed for "the user is not in the group"; the
                                // session alone gives the finding of the next row. Only 10 checks
                                // remain, because with the chip closed the 16 header lines of a
                                // ready machine's 26 cannot be looked at.
                                withoutTheGroups(layout);
                                replaceInFile(layout, "/etc/group", "gpio:x:997:pi", "gpio:x:997:");
                                replaceInFile(layout, "/etc/group", "spi:x:999:pi", "spi:x:999:");
                            },
                            Build::Kernel,
                            {kChipDenied,
                             "fault   access gpio: /dev/gpiochip0 (group gpio, mode 0660): the "
                             "user is "
                             "not in the group gpio; remedy: 'sudo usermod -aG gpio $USER', then "
                             "log in "
                             "again",
                             "fault   access spi: /dev/spidev0.0 (group spi, mode 0660): the user "
                             "is not "
                             "in the group spi; remedy: 'sudo usermod -aG spi $USER', then log in "
                             "again"},
                            summary(10, 7, 0, 3),
                            1},
                        MachineCase{"AddedToTheGroupsSinceLoggingIn",
                                    withoutTheGroups,
                                    Build::Kernel,
                                    {kChipDenied,
                                     "fault   access gpio: /dev/gpiochip0 (group gpio, mode 0660): "
                                     "the user was "
                                     "added to the group gpio after this session began; " +
                                         kLogInAgain,
                                     "fault   access spi: /dev/spidev0.0 (group spi, mode 0660): "
                                     "the user was "
                                     "added to the group spi after this session began; " +
                                         kLogInAgain},
                                    summary(10, 7, 0, 3),
                                    1},
                        MachineCase{
                            "RootSeesSpi0MuxedToItsController",
                            [](kerneldoor::Layout& layout) { asRootWithSpi0Muxed(layout, {}); },
                            Build::Kernel,
                            {},
                            summary(27, 27, 0, 0),
                            0},
                        MachineCase{"RootSeesAnAudioInterfaceOnTheKeys",
                                    [](kerneldoor::Layout& layout) {
                                        // Four pins are claimed but there are three faults: GPIO
                                        // 18 is not one of the board's lines. The faults come in
                                        // the board's own order, joystick down (19), K1 (21), K2
                                        // (20), and not by number. A root run without conflict has
                                        // 27 checks; the one ok pinmux line gives way to three
                                        // faults, hence 29 checks and 26 ok.
                                        asRootWithSpi0Muxed(
                                            layout,
                                            {{18, "fe203000.i2s (GPIO UNCLAIMED) function alt0"},
                                             {19, "fe203000.i2s (GPIO UNCLAIMED) function alt0"},
                                             {20, "fe203000.i2s (GPIO UNCLAIMED) function alt0"},
                                             {21, "fe203000.i2s (GPIO UNCLAIMED) function alt0"}});
                                    },
                                    Build::Kernel,
                                    {"fault   pinmux 19: pin 35, joystick down: the pin controller "
                                     "gives it to "
                                     "fe203000.i2s (function alt0); " +
                                         kMuxRemedy,
                                     "fault   pinmux 21: pin 40, key K1: the pin controller gives "
                                     "it to fe203000.i2s "
                                     "(function alt0); " +
                                         kMuxRemedy,
                                     "fault   pinmux 20: pin 38, key K2: the pin controller gives "
                                     "it to fe203000.i2s "
                                     "(function alt0); " +
                                         kMuxRemedy},
                                    summary(29, 26, 0, 3),
                                    1},
        MachineCase{"KeysNodeOpenToTheUser",
                    [](kerneldoor::Layout& layout) {
                        // Owner, group and mode of the node, the mode in octal. The node's
                        // presence adds one check, so a user who may open it sees 27 instead of
                        // 26.
                        layout.system.nodes["/dev/uinput"] = {0, 105, 0660};
                    },
                    Build::Kernel,
                    {},
                    summary(27, 27, 0, 0),
                    0},
        MachineCase{"KeysNodeWithoutTheGroup",
                    [](kerneldoor::Layout& layout) {
                        layout.system.nodes["/dev/uinput"] = {0, 105, 0660};
                        // Leaves the groups gpio (997) and spi (999) in place, so that the access
                        // to the chip and to spidev still passes and the input group is the only
                        // thing lacking.
                        layout.system.identity.groups = {997, 999};
                        // As with the other groups, the user must also leave /etc/group, or the
                        // finding would speak of a session that began too early. The result is a
                        // warning and not a fault, since only lcd-keys needs this node; hence
                        // status 3.
                        replaceInFile(layout, "/etc/group", "input:x:105:pi", "input:x:105:");
                    },
                    Build::Kernel,
                    {"warning access input: /dev/uinput (group input, mode 0660): the user is not "
                     "in the group input (lcd-keys needs it); remedy: 'sudo usermod -aG input "
                     "$USER', then log in again"},
                    summary(27, 26, 1, 0),
                    3},
        MachineCase{"KeysNodeLeftToRoot",
                    [](kerneldoor::Layout& layout) {
                        // A node that belongs to root alone has no group to join, so the check is
                        // left out altogether and the count stays at 26.
                        layout.system.nodes["/dev/uinput"] = {0, 0, 0600};
                    },
                    Build::Kernel,
                    {},
                    summary(26, 26, 0, 0),
                    0},
                        MachineCase{
                            "OldKernel",
                            [](kerneldoor::Layout& layout) {
                                // The version must be compared number by number: as text "5.4"
                                // would sort after "5.10" and this kernel would pass. The finding
                                // quotes the release without the newline that ends the file.
                                layout.system.files["/proc/sys/kernel/osrelease"] = "5.4.83-v7l+\n";
                            },
                            Build::Kernel,
                            {"fault   kernel: Linux 5.4.83-v7l+: the GPIO character device v2 that "
                             "lcd-demo-kernel uses needs 5.10 or later; remedy: update to a "
                             "current Raspberry "
                             "Pi OS ('sudo apt full-upgrade'), then reboot"},
                            summary(26, 25, 0, 1),
                            1},
                        MachineCase{"SpiOnByAnOverlayAlone",
                                    [](kerneldoor::Layout& layout) {
                                        // No dtparam at all, only an overlay that brings SPI0 up
                                        // itself. This counts as on, so no finding is expected;
                                        // what such an overlay means for the free chip select has
                                        // rows of its own in DoctorTables.
                                        replaceInConfig(layout, "\ndtparam=spi=on\n",
                                                        "\ndtoverlay=spi0-1cs\n");
                                    },
                                    Build::Kernel,
                                    {},
                                    summary(26, 26, 0, 0),
                                    0},
                        MachineCase{"SpiTurnedOffAgainLater",
                                    [](kerneldoor::Layout& layout) {
                                        spiOff(layout);
                                        replaceInConfig(layout, "[all]\n",
                                                        "[all]\ndtparam=i2c_arm=on,spi=off\n");
                                    },
                                    Build::Kernel, spiOffLines(": SPI is turned off (line 24)"),
                                    summary(23, 19, 2, 2), 1},
                        MachineCase{"SmallSpidevBuffer",
                                    [](kerneldoor::Layout& layout) { layout.bufsiz = 1024; },
                                    Build::Kernel,
                                    {"warning spidev bufsiz: spidev takes only 1024 bytes a "
                                     "message: a full screen needs "
                                     "32 messages; remedy: add spidev.bufsiz=4096 to "
                                     "/boot/firmware/cmdline.txt, then "
                                     "reboot"},
                                    summary(26, 25, 1, 0),
                                    3},
                        MachineCase{"RegisterBuildOnPi5",
                                    spiOff,
                                    Build::Register,
                                    {"fault   board: Raspberry Pi 5 Model B Rev 1.0 (bcm2712): the "
                                     "bcm2835 library of "
                                     "lcd-demo does not drive this SoC (only the Pi 1 to 4), and "
                                     "lcd-demo refuses to "
                                     "start; remedy: use the kernel build, lcd-demo-kernel, which "
                                     "drives every Pi (check "
                                     "it with lcd-doctor)",
                                     "warning root: not running as root: lcd-demo maps /dev/mem "
                                     "and needs root; remedy: "
                                     "start lcd-demo with sudo; 'sudo lcd-doctor --register' also "
                                     "checks that /dev/mem "
                                     "opens"},
                                    summary(23, 21, 1, 1),
                                    1,
                                    readyPi(kerneldoor::pi5Layout())},
                        MachineCase{"RegisterBuildAsRootWithSpiOff",
                                    [](kerneldoor::Layout& layout) {
                                        // What is a fault for the kernel build is the ready state
                                        // here: the register build drives SPI0 itself, so no
                                        // spidev, no held chip selects and root are just what it
                                        // needs.
                                        spiOff(layout);
                                        layout.system.identity = {0, 0, {0}};
                                    },
                                    Build::Register,
                                    {},
                                    summary(23, 23, 0, 0),
                                    0},
                        MachineCase{"RegisterBuildWithSpiOn",
                                    nullptr,
                                    Build::Register,
                                    {"fault   spi: the kernel's SPI driver runs SPI0 "
                                     "(/dev/spidev0.0 is there): it "
                                     "fights the register build for the controller; remedy: " +
                                         kSpiOff,
                                     "fault   gpio 7: pin 26, SPI0 CE1: held by \"spi0 CS1\", the "
                                     "kernel's SPI driver; "
                                     "remedy: " +
                                         kSpiOff,
                                     "fault   gpio 8: pin 24, SPI0 CE0, the panel's chip select: "
                                     "held by \"spi0 CS0\", "
                                     "the kernel's SPI driver; remedy: " +
                                         kSpiOff,
                                     "fault   config.txt: /boot/firmware/config.txt: "
                                     "dtparam=spi=on (line 8) gives SPI0 "
                                     "to the kernel's driver; remedy: " +
                                         kSpiOff,
                                     "warning root: not running as root: lcd-demo maps /dev/mem "
                                     "and needs root; remedy: "
                                     "start lcd-demo with sudo; 'sudo lcd-doctor --register' also "
                                     "checks that /dev/mem "
                                     "opens"},
                                    summary(23, 18, 1, 4),
                                    1}),
    testsupport::CaseName{});

// For a node whose owner, group or mode is not what the system normally sets up. No change of the
// user's groups could help there, so the advice is about the udev rule.
const std::string kUdevRemedy =
    "remedy: the node's udev rule is missing: the system should give it to its group with mode "
    "0660 (reinstall the system's udev rules, or reboot)";
// For the opposite situation: owner, group and mode would let the user in and the kernel still
// refuses. Adding groups or mending the mode would be useless advice then.
const std::string kRefusedRemedy =
    "remedy: something besides the node's mode refuses it: check that /dev is not mounted nodev, "
    "and the rules of a security module or a container's devices";
// SPI works at the moment but config.txt does not keep it on. The command is do_spi 0, which
// enables SPI, and not the do_spi 1 of kSpiOff.
const std::string kKeepSpiOn =
    "remedy: add the line dtparam=spi=on (or run 'sudo raspi-config nonint do_spi 0'), then "
    "reboot";
// The middle of a finding, put between the quoted config.txt line and kOverlayRemedy. It names
// GPIO 21, so the rows that use it must put their key on that line.
const std::string kKeyOverlay = ": a key driver takes GPIO 21 (pin 40, key K1); remedy: ";

// SPI0 set up by an overlay with one chip select: the SPI driver holds only CE0.
void oneChipSelect(kerneldoor::Layout& layout, const std::string& overlay) {
    replaceInConfig(layout, "\ndtparam=spi=on\n", "\n" + overlay + "\n");
    // Offset 7 is CE1. CE0 on offset 8 stays held, which is just what one chip select means, and
    // the doctor must then not warn about GPIO 7.
    std::erase_if(layout.held, [](const auto& held) { return held.offset == 7; });
}

// /proc/self/status of a process whose real and effective user differ (a set-user-ID program,
// or one that dropped its rights for a while).
void realAndEffective(kerneldoor::Layout& layout, unsigned real, unsigned effective,
                      const std::string& groups) {
    // The kernel writes four ids: real, effective, saved and the one for file access. The last two
    // are given the effective value. With real 1000 and effective 0 the line reads 1000, 0, 0, 0,
    // separated by tabs.
    const std::string uid = std::to_string(real) + "\t" + std::to_string(effective) + "\t" +
                            std::to_string(effective) + "\t" + std::to_string(effective);
    // The same four numbers serve for Uid and Gid, so the user and the group change together. This
    // sets only the text of the status file; a row that also wants the layout's identity changed
    // must do that itself.
    layout.system.files["/proc/self/status"] =
        "Name:\tlcd-doctor\nUid:\t" + uid + "\nGid:\t" + uid + "\nGroups:\t" + groups + "\n";
}

// Rows for the corners of each table the checks consult: config.txt's sections and switches,
// the overlays on SPI0, the chip selects, spidev's buffer, the nodes' owners and modes, and
// who the process is.
INSTANTIATE_TEST_SUITE_P(DoctorTables, MachineState,
                         ::
                             testing::
                                 Values(
                                     MachineCase{
                                         "KernelOfTheFirstVersionWithTheInterface",
                                         [](kerneldoor::Layout& layout) {
                                             // The lower bound itself: 5.10 must pass, not only
                                             // what comes after it. The suffix after the numbers
                                             // must not disturb the reading.
                                             layout.system.files["/proc/sys/kernel/osrelease"] =
                                                 "5.10.0-v8+\n";
                                         },
                                         Build::Kernel,
                                         {},
                                         summary(26, 26, 0, 0),
                                         0},
                                     MachineCase{
                                         "KernelOfANewMajorVersion",
                                         [](kerneldoor::Layout& layout) {
                                             // The minor number 0 is less than 10, so this fails
                                             // if the minor number is compared without looking at
                                             // the major one first.
                                             layout.system.files["/proc/sys/kernel/osrelease"] =
                                                 "6.0.1\n";
                                         },
                                         Build::Kernel,
                                         {},
                                         summary(26, 26, 0, 0),
                                         0},
                                     MachineCase{
                                         "KernelJustBeforeTheInterface",
                                         [](kerneldoor::Layout& layout) {
                                             // The upper end of the old kernels. 9 is less than 10
                                             // as a number but "9" sorts after "10" as text, so a
                                             // comparison by characters would let this one
                                             // through.
                                             layout.system.files["/proc/sys/kernel/osrelease"] =
                                                 "5.9.16-v8+\n";
                                         },
                                         Build::Kernel,
                                         {"fault   kernel: Linux 5.9.16-v8+: the GPIO character "
                                          "device v2 that "
                                          "lcd-demo-kernel uses needs 5.10 or later; remedy: "
                                          "update to a current "
                                          "Raspberry Pi OS ('sudo apt full-upgrade'), then reboot"},
                                         summary(26, 25, 0, 1),
                                         1},
                                     MachineCase{"PcWithoutTheHeader",
                                                 [](kerneldoor::Layout& layout) {
                                                     // spiOff cannot be used on this base: it edits
                                                     // config.txt, and this machine has none that can be
                                                     // read. Only the node is taken away, and the doctor
                                                     // reaches 5 checks in all.
                                                     layout.spidevPresent = false;
                                                 },
                                                 Build::Kernel,
                                                 {"warning board: no device tree "
                                                  "(/sys/firmware/devicetree/base/model is "
                                                  "missing): this is not a Raspberry Pi; remedy: "
                                                  "run lcd-doctor on the "
                                                  "Raspberry Pi that carries the board",
                                                  "fault   spidev: /dev/spidev0.0 is missing: SPI "
                                                  "is off; remedy: " +
                                                      kSpiOn,
                                                  "fault   header chip: no GPIO chip of the 40-pin "
                                                  "header: none of "
                                                  "/dev/gpiochip* is labelled pinctrl-bcm2835 (Pi "
                                                  "1-3, Zero), pinctrl-bcm2711 "
                                                  "(Pi 4, 400, CM4) or pinctrl-rp1 (Pi 5, 500, "
                                                  "CM5); remedy: run it on a "
                                                  "Raspberry Pi with the board, on a kernel of "
                                                  "5.10 or later",
                                                  "warning config.txt: neither "
                                                  "/boot/firmware/config.txt nor /boot/config.txt "
                                                  "can be read; remedy: none needed where the "
                                                  "other checks pass; on Raspberry "
                                                  "Pi OS it is /boot/firmware/config.txt"},
                                                 summary(5, 1, 2, 2),
                                                 1,
                                                 kerneldoor::noHeaderLayout()},
                                     MachineCase{"SpiOnAtRunTimeOnly",
                                                 [](kerneldoor::Layout& layout) {
                                                     // Deletes the line, so the lines after it move up by
                                                     // one; no finding of this row quotes a number. The
                                                     // spidev node and the held chip selects stay, which
                                                     // is why this is a warning about the next reboot and
                                                     // not the fault of a machine whose SPI is off.
                                                     replaceInConfig(layout, "\ndtparam=spi=on\n",
                                                                     "\n");
                                                 },
                                                 Build::Kernel,
                                                 {"warning config.txt: /boot/firmware/config.txt "
                                                  "has no dtparam=spi=on, and no "
                                                  "overlay known to turn SPI0 on: SPI0 is on now, "
                                                  "but will be off after a "
                                                  "reboot; " +
                                                  kKeepSpiOn},
                                                 summary(26, 25, 1, 0),
                                                 3},
                                     MachineCase{"SpiOnNowThoughTurnedOff",
                                                 [](kerneldoor::Layout& layout) {
                                                     replaceInConfig(layout, "\ndtparam=spi=on\n",
                                                                     "\ndtparam=spi=off\n");
                                                 },
                                                 Build::Kernel,
                                                 {"warning config.txt: /boot/firmware/config.txt: "
                                                  "SPI is turned off (line 8), "
                                                  "and no overlay known to turn SPI0 on is there: "
                                                  "SPI0 is on now, but will be "
                                                  "off after a reboot; " +
                                                  kKeepSpiOn},
                                                 summary(26, 25, 1, 0),
                                                 3},
                                     MachineCase{
                                         "SpiTurnedOnForAnotherModelOnly",
                                         [](kerneldoor::Layout& layout) {
                                             replaceInConfig(layout, "\ndtparam=spi=on\n", "\n");
                                             replaceInConfig(layout, "[all]\n",
                                                             "[all]\n[pi5]\ndtparam=spi=on\n");
                                         },
                                         Build::Kernel,
                                         {"warning config.txt: /boot/firmware/config.txt has no "
                                          "dtparam=spi=on, and no "
                                          "overlay known to turn SPI0 on: SPI0 is on now, but will "
                                          "be off after a "
                                          "reboot; " +
                                          kKeepSpiOn},
                                         summary(26, 25, 1, 0),
                                         3},
                                     MachineCase{"SpiTurnedOnUnderThisModelsSection",
                                                 [](kerneldoor::Layout& layout) {
                                                     replaceInConfig(layout, "\ndtparam=spi=on\n",
                                                                     "\n");
                                                     // Two things at once: the section of this very model
                                                     // is in force, and dtparam=spi without a value means
                                                     // on. If either were misread, the doctor would warn
                                                     // that SPI will be off after a reboot.
                                                     replaceInConfig(layout, "[cm4]",
                                                                     "[pi4]\ndtparam=spi\n[cm4]");
                                                 },
                                                 Build::Kernel,
                                                 {},
                                                 summary(26, 26, 0, 0),
                                                 0},
                                     MachineCase{
                                         "KeyOverlayUnderThisModelsSection",
                                         [](kerneldoor::Layout& layout) {
                                             replaceInConfig(
                                                 layout, "[cm4]",
                                                 "[pi4]\ndtoverlay=gpio-key,gpio=21\n[cm4]");
                                         },
                                         Build::Kernel,
                                         {"fault   config line 21: dtoverlay=gpio-key,gpio=21" +
                                          kKeyOverlay + kOverlayRemedy},
                                         summary(26, 25, 0, 1),
                                         1},
                                     MachineCase{
                                         "KeyOverlayForAComputeModuleOnAPi4",
                                         [](kerneldoor::Layout& layout) {
                                             // The text after otg_mode=1 is still in the [cm4]
                                             // section, which ends only at [all]. A Pi 4 Model B
                                             // is not a Compute Module 4, so the key on GPIO 21
                                             // must not be reported.
                                             replaceInConfig(
                                                 layout, "otg_mode=1\n",
                                                 "otg_mode=1\ndtoverlay=gpio-key,gpio=21\n");
                                         },
                                         Build::Kernel,
                                         {},
                                         summary(26, 26, 0, 0),
                                         0},
                                     MachineCase{
                                         "KeyOverlayForAComputeModuleOnOne",
                                         [](kerneldoor::Layout& layout) {
                                             // Device tree strings end in a NUL that is part of
                                             // the file, so the length is given: without it the
                                             // constructor would stop at the first NUL. The 39 are
                                             // 37 characters, the NUL written out and the
                                             // literal's own terminator, the most that can be
                                             // copied from it.
                                             layout.system
                                                 .files["/sys/firmware/devicetree/base/model"] =
                                                 std::string(
                                                     "Raspberry Pi Compute Module 4 Rev 1.0\0", 39);
                                             replaceInConfig(
                                                 layout, "otg_mode=1\n",
                                                 "otg_mode=1\ndtoverlay=gpio-key,gpio=21\n");
                                         },
                                         Build::Kernel,
                                         {"fault   config line 22: dtoverlay=gpio-key,gpio=21" +
                                          kKeyOverlay + kOverlayRemedy},
                                         summary(26, 25, 0, 1),
                                         1},
                                     MachineCase{
                                         "NoneLastsUntilAModelFilter",
                                         [](kerneldoor::Layout& layout) {
                                             replaceInConfig(layout, "[all]\n",
                                                             "[all]\n[none]\n[HDMI:0]\ndtoverlay="
                                                             "gpio-key,gpio=20\n"
                                                             "[pi4]\ndtoverlay=gpio-key,gpio=21\n");
                                         },
                                         Build::Kernel,
                                         {"fault   config line 28: dtoverlay=gpio-key,gpio=21" +
                                          kKeyOverlay + kOverlayRemedy},
                                         summary(26, 25, 0, 1),
                                         1},
                                     MachineCase{"KeyOverlayPinOnTheLineAfter",
                                                 [](kerneldoor::Layout& layout) {
                                                     replaceInConfig(layout, "[cm4]",
                                                                     "dtoverlay=gpio-key\ndtparam="
                                                                     "keycode=116,gpio=21\n[cm4]");
                                                 },
                                                 Build::Kernel,
                                                 {"fault   config line 20: dtoverlay=gpio-key; "
                                                  "dtparam=keycode=116,gpio=21" +
                                                  kKeyOverlay + kOverlayRemedy},
                                                 summary(26, 25, 0, 1),
                                                 1},
                                     MachineCase{"PinAfterTheNextOverlayIsNotTheFirstOnes",
                                                 [](kerneldoor::Layout& layout) {
                                                     // An empty dtoverlay= ends the overlay before it, so
                                                     // the gpio=21 that follows is no longer the key's
                                                     // parameter. What remains is a gpio-key with no pin
                                                     // named, and for that no conflict is reported.
                                                     replaceInConfig(
                                                         layout, "[cm4]",
                                                         "dtoverlay=gpio-key\ndtoverlay=\ndtparam="
                                                         "gpio=21\n[cm4]");
                                                 },
                                                 Build::Kernel,
                                                 {},
                                                 summary(26, 26, 0, 0),
                                                 0},
                                     MachineCase{"FreeCe1WithOneChipSelect",
                                                 [](kerneldoor::Layout& layout) {
                                                     // GPIO 7 is not held here although the kernel build
                                                     // usually expects it. The overlay explains it, so no
                                                     // warning may come, in contrast to a machine with
                                                     // SPI off.
                                                     oneChipSelect(layout, "dtoverlay=spi0-1cs");
                                                 },
                                                 Build::Kernel,
                                                 {},
                                                 summary(26, 26, 0, 0),
                                                 0},
                                     MachineCase{"Ce0MovedOffThePanelsChipSelect",
                                                 [](kerneldoor::Layout& layout) {
                                                     // Builds a CE0 that has moved, in three steps: the
                                                     // overlay and the loss of CE1, then the loss of CE0
                                                     // on GPIO 8, then the same consumer on GPIO 12. Both
                                                     // sides are reported, the line that should be held
                                                     // as a warning and the config.txt line that caused
                                                     // it as a fault. GPIO 12 is no line of the board and
                                                     // gets no finding.
                                                     oneChipSelect(layout,
                                                                   "dtoverlay=spi0-1cs,cs0_pin=12");
                                                     std::erase_if(layout.held,
                                                                   [](const auto& held) {
                                                                       return held.offset == 8;
                                                                   });
                                                     layout.held.push_back({0, 12, "spi0 CS0"});
                                                 },
                                                 Build::Kernel,
                                                 {"warning gpio 8: pin 24, SPI0 CE0, the panel's "
                                                  "chip "
                                                  "select: not held by the "
                                                  "SPI driver; remedy: check that no overlay moved "
                                                  "SPI0's "
                                                  "chip selects "
                                                  "(cs0_pin, cs1_pin)",
                                                  "fault   config line 8: "
                                                  "dtoverlay=spi0-1cs,cs0_pin=12: "
                                                  "SPI0 with one chip "
                                                  "select moves CE0, the panel's chip select, from "
                                                  "GPIO 8 "
                                                  "to GPIO 12; remedy: "
                                                  "leave cs0_pin out (GPIO 8, pin 24), then "
                                                  "reboot"},
                                                 summary(26, 24, 1, 1),
                                                 1},
                                     MachineCase{"RegisterBuildWithOneChipSelectOverlay",
                                                 [](kerneldoor::Layout& layout) {
                                                     spiOff(layout);
                                                     replaceInConfig(layout, "\n#dtparam=spi=on\n",
                                                                     "\ndtoverlay=spi0-1cs\n");
                                                     layout.system.identity = {0, 0, {0}};
                                                 },
                                                 Build::Register,
                                                 {"fault   config line 8: dtoverlay=spi0-1cs: SPI0 "
                                                  "with one chip select takes "
                                                  "SPI0 from the register build; remedy: remove "
                                                  "the line, then reboot"},
                                                 summary(22, 21, 0, 1),
                                                 1},
                                     MachineCase{"RegisterBuildWithTwoChipSelectOverlay",
                                                 [](kerneldoor::Layout& layout) {
                                                     spiOff(layout);
                                                     replaceInConfig(layout, "[all]\n",
                                                                     "[all]\ndtoverlay=spi0-2cs\n");
                                                     layout.system.identity = {0, 0, {0}};
                                                 },
                                                 Build::Register,
                                                 {"fault   config line 24: dtoverlay=spi0-2cs: "
                                                  "SPI0 with two chip selects "
                                                  "takes SPI0 from the register build; remedy: "
                                                  "remove the line, then reboot"},
                                                 summary(22, 21, 0, 1),
                                                 1},
                                     MachineCase{"SpidevBufferANinthOfAScreen",
                                                 [](kerneldoor::Layout& layout) {
                                                     // A screen is 32768 bytes and 32768 / 4000 is a
                                                     // little over 8, so the count has to be rounded up
                                                     // to 9. 4096, which needs exactly 8, is accepted
                                                     // without a warning in OkFindingsNameWhatTheyFound.
                                                     layout.bufsiz = 4000;
                                                 },
                                                 Build::Kernel,
                                                 {"warning spidev bufsiz: spidev takes only 4000 "
                                                  "bytes a message: a full screen "
                                                  "needs 9 messages; remedy: add "
                                                  "spidev.bufsiz=4096 to "
                                                  "/boot/firmware/cmdline.txt, then reboot"},
                                                 summary(26, 25, 1, 0),
                                                 3},
                                     MachineCase{"SpidevOwnedByTheUser",
                                                 [](kerneldoor::Layout& layout) {
                                                     // Owner, group and mode. The user is the owner and
                                                     // may read and write, so the node's group, here
                                                     // root's, plays no part.
                                                     layout.system.spidevOwner = {1000, 0, 0600};
                                                 },
                                                 Build::Kernel,
                                                 {},
                                                 summary(26, 26, 0, 0),
                                                 0},
                                     MachineCase{
                                         "SpidevOfTheUsersOwnGroupOnly",
                                         [](kerneldoor::Layout& layout) {
                                             // The node belongs to group 1000, and the
                                             // supplementary groups set on the next line contain
                                             // neither 1000 nor 999. Access can therefore come
                                             // only from the process's primary group, which a
                                             // check of the list alone would miss. 997 stays in
                                             // the list so that the chip passes.
                                             layout.system.spidevOwner = {0, 1000, 0660};
                                             layout.system.identity.groups = {4, 20, 44, 105, 997};
                                         },
                                         Build::Kernel,
                                         {},
                                         summary(26, 26, 0, 0),
                                         0},
                                     MachineCase{"SpidevOwnedByTheUserWithoutOwnerRights",
                                                 [](kerneldoor::Layout& layout) {
                                                     // The kernel looks at one class of mode bits only,
                                                     // and for the owner these are the owner's, even when
                                                     // they allow less than the group's. So the user is
                                                     // refused here although 999 is one of the user's
                                                     // groups and 0060 would let that group in.
                                                     layout.system.spidevOwner = {1000, 999, 0060};
                                                 },
                                                 Build::Kernel,
                                                 {"fault   access spi: /dev/spidev0.0 (group spi, "
                                                  "mode 0060): the user owns it, "
                                                  "and its mode does not let its owner read and "
                                                  "write it; " +
                                                  kUdevRemedy},
                                                 summary(26, 25, 0, 1),
                                                 1},
                                     MachineCase{"SpidevReadOnlyForTheGroup",
                                                 [](kerneldoor::Layout& layout) {
                                                     // Being in the group is not enough: 0640 lets it
                                                     // read, and the doctor wants both reading and
                                                     // writing.
                                                     layout.system.spidevOwner = {0, 999, 0640};
                                                 },
                                                 Build::Kernel,
                                                 {"fault   access spi: /dev/spidev0.0 (group spi, "
                                                  "mode 0640): the user is in "
                                                  "the group spi, and its mode does not let the "
                                                  "group read and write it; " +
                                                  kUdevRemedy},
                                                 summary(26, 25, 0, 1),
                                                 1},
                                     MachineCase{"SpidevLeftToRoot",
                                                 [](kerneldoor::Layout& layout) {
                                                     // The check is named after the node's actual group,
                                                     // so it appears as "access root" and not "access
                                                     // spi". It does not tell the user to join that group
                                                     // but points to the udev rule.
                                                     layout.system.spidevOwner = {0, 0, 0600};
                                                 },
                                                 Build::Kernel,
                                                 {"fault   access root: /dev/spidev0.0 (group "
                                                  "root, mode 0600): its mode does "
                                                  "not let the group read and write it; " +
                                                  kUdevRemedy},
                                                 summary(26, 25, 0, 1),
                                                 1},
                                     MachineCase{"ChipRefusedThoughItsModeLetsTheUserIn",
                                                 [](kerneldoor::Layout& layout) {
                                                     // Unlike withoutTheGroups this leaves the user's
                                                     // groups alone, so by owner, group and mode the chip
                                                     // should open. The doctor must notice that the
                                                     // attempt fails all the same. The 16 header lines
                                                     // drop out, which leaves 10 of 26 checks, two of
                                                     // them faults.
                                                     layout.chipsDenied = true;
                                                 },
                                                 Build::Kernel,
                                                 {"fault   header chip: permission denied on "
                                                  "/dev/gpiochip0: its lines cannot "
                                                  "be checked; " +
                                                      kRefusedRemedy,
                                                  "fault   access gpio: /dev/gpiochip0 (group "
                                                  "gpio, mode 0660): its mode lets "
                                                  "the user open it, but the kernel refuses it "
                                                  "(permission denied); " +
                                                      kRefusedRemedy},
                                                 summary(10, 8, 0, 2),
                                                 1},
                                     MachineCase{"RegisterBuildSetUserIdRoot",
                                                 [](kerneldoor::Layout& layout) {
                                                     spiOff(layout);
                                                     layout.system.identity = {0, 0, {0}};
                                                     // Real user 1000, effective user 0, as for a
                                                     // set-user-ID program. There is no root warning, so
                                                     // it is the effective id that decides.
                                                     realAndEffective(layout, 1000, 0, "0");
                                                 },
                                                 Build::Register,
                                                 {},
                                                 summary(23, 23, 0, 0),
                                                 0},
                                     MachineCase{"RegisterBuildRootActingAsTheUser",
                                                 [](kerneldoor::Layout& layout) {
                                                     spiOff(layout);
                                                     // The reverse of the row before: real user 0 but
                                                     // effective user 1000. The warning must come,
                                                     // because a process in this state does not have
                                                     // root's rights at the moment.
                                                     realAndEffective(layout, 0, 1000, "997 999");
                                                 },
                                                 Build::Register,
                                                 {"warning root: not running as root: lcd-demo "
                                                  "maps /dev/mem and needs root; "
                                                  "remedy: start lcd-demo with sudo; 'sudo "
                                                  "lcd-doctor --register' also checks "
                                                  "that /dev/mem opens"},
                                                 summary(23, 22, 1, 0),
                                                 3}),
                         testsupport::CaseName{});

// config.txt's switches as the firmware reads them: no value, y, yes, on, true or a number
// other than 0 turn SPI on; the others leave it off.
// The display mode set up as the overlays lcdboard-panel and lcdboard-keys make it: spi0.0
// bound to panel-mipi-dbi with this board's compatible (no spidev), the modules loaded, the
// firmware file installed, the keys' input device, and the panel's and keys' lines held by the
// kernel's drivers.
void displayMode(kerneldoor::Layout& layout) {
    // The driver takes the place of spidev, so the node is gone, but the device spi0.0 and its
    // chip selects stay. That is why this does not build on spiOff, which would remove them too.
    layout.spidevPresent = false;
    layout.system.links[kSpi0 + std::string("driver")] =
        "../../../../../../bus/spi/drivers/panel-mipi-dbi-spi";
    layout.system.files[kSpi0 + std::string("modalias")] = "spi:panel-mipi-dbi-spi\n";
    // A compatible property is a list of strings, each ended by a NUL, so the length must be given
    // or the string would stop after the first name. 14 characters and a NUL, then 18 and a NUL,
    // make 34. The first name is the one that ties the node to this board.
    layout.system.files[kSpi0 + std::string("of_node/compatible")] =
        std::string("lcdboard,panel\0panel-mipi-dbi-spi\0", 34);
    // Module names have underscores here, while the driver's name in the link and the modalias has
    // hyphens; the two spellings must not be mixed up.
    for (const char* module : {"panel_mipi_dbi", "gpio_backlight", "gpio_keys"}) {
        layout.system.files["/sys/module/" + std::string(module) + "/initstate"] = "live\n";
    }
    // The smallest file that still counts as firmware: a header of 16 bytes, namely "MIPI DBI",
    // seven zeros and a 1, and then one command, 0x11, with no parameters. The count of 18 keeps
    // the zeros, which would otherwise end the string early.
    layout.system.files["/lib/firmware/lcdboard,panel.bin"] =
        std::string("MIPI DBI\0\0\0\0\0\0\0\1\x11\0", 18);
    // One device as the kernel lists it, ended by an empty line. The doctor's finding for the keys
    // is about the name lcdboard-keys, so the name must agree with it.
    layout.system.files["/proc/bus/input/devices"] =
        "I: Bus=0019 Vendor=0001 Product=0001 Version=0100\nN: Name=\"lcdboard-keys\"\n"
        "P: Phys=gpio-keys/input0\nH: Handlers=kbd event0\n\n";
    replaceInConfig(layout, "\ndtparam=spi=on\n",
                    "\ndtparam=spi=on\ndtoverlay=lcdboard-panel,speed=16000000\n"
                    "dtoverlay=lcdboard-keys\n");
    // Added to the chip selects that readyPi already holds, not put in their place. The
    // data/command and reset lines carry the name of the SPI device, the backlight and the keys
    // those of their own nodes.
    layout.held.push_back({0, 25, "spi0.0"});
    layout.held.push_back({0, 27, "spi0.0"});
    layout.held.push_back({0, 24, "lcdboard-backlight"});
    for (unsigned line : {6u, 19u, 5u, 26u, 13u, 21u, 20u, 16u}) {
        layout.held.push_back({0, line, "lcdboard-keys"});
    }
}

// Also the advice when spi0.0 is bound to the right driver but for another panel, since this
// board's overlay is what sets the compatible name.
const std::string kNoDisplayOverlay =
    "remedy: add dtoverlay=lcdboard-panel to /boot/firmware/config.txt, then reboot";

// The display mode has a list of checks of its own: 9 in each of these rows, whether they pass or
// fail, so a part that is absent is a fault here and does not shorten the list. The second row
// shows that a Pi ready for the programs is far from ready as a display, with 8 faults of 9.
INSTANTIATE_TEST_SUITE_P(
    DoctorDisplay, MachineState,
    ::testing::Values(
        MachineCase{"DisplayModeReady", displayMode, Build::Display, {}, summary(9, 9, 0, 0), 0},
        // The board set up for our programs: every part of the display mode is missing.
        MachineCase{"DisplayModeOnAPiSetUpForThePrograms",
                    {},
                    Build::Display,
                    {"fault   module: the running kernel (6.6.51+rpt-rpi-v8) has no "
                     "panel-mipi-dbi; remedy: use Raspberry Pi OS's kernel, which has it, or "
                     "build the module from the running kernel's source",
                     "fault   module: the running kernel (6.6.51+rpt-rpi-v8) has no "
                     "gpio_backlight; remedy: use Raspberry Pi OS's kernel, which has it, or "
                     "build the module from the running kernel's source",
                     "fault   module: the running kernel (6.6.51+rpt-rpi-v8) has no gpio_keys; "
                     "remedy: use Raspberry Pi OS's kernel, which has it, or build the module "
                     "from the running kernel's source",
                     "fault   firmware: /lib/firmware/lcdboard,panel.bin is missing: "
                     "panel-mipi-dbi cannot bring the panel up; remedy: install the package "
                     "lcdboard-pi, which brings it",
                     "fault   config.txt: /boot/firmware/config.txt has no "
                     "dtoverlay=lcdboard-panel; remedy: add the line to "
                     "/boot/firmware/config.txt, then reboot",
                     "fault   config.txt: /boot/firmware/config.txt has no "
                     "dtoverlay=lcdboard-keys; remedy: add the line to "
                     "/boot/firmware/config.txt, then reboot",
                     "fault   display: spi0.0 is bound to spidev, not to panel-mipi-dbi for this "
                     "board; " +
                         kNoDisplayOverlay,
                     "fault   keys: no input device lcdboard-keys: gpio-keys does not read the "
                     "keys; remedy: add dtoverlay=lcdboard-keys to /boot/firmware/config.txt, "
                     "then reboot"},
                    summary(9, 1, 0, 8),
                    1},
        // Another panel's driver of the same kind, and a firmware file that is not one.
        MachineCase{"DisplayModeWithAnotherPanelsNodeAndABadFirmwareFile",
                    [](kerneldoor::Layout& layout) {
                        displayMode(layout);
                        // The driver link is still panel-mipi-dbi-spi, so only the compatible name
                        // can tell that the panel is another one. The length is again counted by
                        // hand: 11 and a NUL, 18 and a NUL, 31 in all.
                        layout.system.files[kSpi0 + std::string("of_node/compatible")] =
                            std::string("other,panel\0panel-mipi-dbi-spi\0", 31);
                        // The file exists, so "is missing" would be wrong; it is the absent "MIPI
                        // DBI" header that has to be noticed.
                        layout.system.files["/lib/firmware/lcdboard,panel.bin"] = "hello\n";
                    },
                    Build::Display,
                    {"fault   firmware: /lib/firmware/lcdboard,panel.bin is not a panel-mipi-dbi "
                     "firmware file: panel-mipi-dbi cannot bring the panel up; remedy: install "
                     "the package lcdboard-pi, which brings it",
                     "fault   display: spi0.0 is bound to panel-mipi-dbi-spi, not to "
                     "panel-mipi-dbi for this board; " +
                         kNoDisplayOverlay},
                    summary(9, 7, 0, 2),
                    1},
        // The modules installed rather than loaded, compressed or by DKMS, count too.
        MachineCase{
            "DisplayModeModulesInstalledNotLoaded",
            [](kerneldoor::Layout& layout) {
                displayMode(layout);
                for (const char* module : {"panel_mipi_dbi", "gpio_backlight", "gpio_keys"}) {
                    // Removes the sign that the module is loaded. What is put in below must then
                    // be found by searching the folder of the running kernel.
                    layout.system.files.erase("/sys/module/" + std::string(module) + "/initstate");
                }
                // The release in the path must be that of the running kernel, the
                // 6.6.51+rpt-rpi-v8 quoted in the findings of the row above. Modules for another
                // release would not help.
                const std::string modules = "/lib/modules/6.6.51+rpt-rpi-v8/";
                // The three modules cover different places and endings: below updates/dkms and
                // below kernel/drivers, as .ko and as .ko.xz. The content is a single letter, so
                // the row passes only if presence is enough and the file itself is not examined.
                layout.system.files[modules + "updates/dkms/panel_mipi_dbi.ko.xz"] = "x";
                layout.system.files[modules + "kernel/drivers/video/backlight/gpio_backlight.ko"] =
                    "x";
                layout.system.files[modules + "kernel/drivers/input/keyboard/gpio_keys.ko.xz"] =
                    "x";
            },
            Build::Display,
            {},
            summary(9, 9, 0, 0),
            0}),
    testsupport::CaseName{});

// The display mode seen by the kernel build's checks: lcd-demo-kernel cannot run, and the
// fault says what the board is now and how to go back.
TEST(DoctorDisplay, TheKernelBuildsChecksSayTheBoardIsADisplayNow) {
    kerneldoor::Layout layout = readyPi();
    displayMode(layout);
    const Outcome outcome = check(layout, Build::Kernel);
    // Looks for this one fault among the others and does not pin the whole list, because in this
    // state the panel's and the keys' lines are held by drivers as well.
    EXPECT_THAT(notOk(outcome),
                ::testing::Contains(
                    "fault   spi0.0: bound to panel-mipi-dbi-spi with this board's firmware: the "
                    "board is a display of the kernel's (lcd-doctor --mode display checks that "
                    "mode), and lcd-demo-kernel and lcd-show cannot run beside it; remedy: to "
                    "run them, remove the dtoverlay=lcdboard-panel and dtoverlay=lcdboard-keys "
                    "lines from /boot/firmware/config.txt, then reboot"));
    EXPECT_EQ(outcome.status, 1);
}

// Runs each spelling through the register build, which prints a config.txt line either way: a
// fault that quotes the switch and its number when SPI is on, an ok line when it is off. The
// machine itself has SPI off in all cases, so only the reading of the text decides.
TEST(DoctorConfig, SpiSwitchValues) {
    // The bare name counts as on. The last row sets the switch twice on one line, and the later
    // value wins.
    const struct {
        const char* line;
        bool on;
    } cases[] = {
        {"dtparam=spi", true},
        {"dtparam=spi=on", true},
        {"dtparam=spi=y", true},
        {"dtparam=spi=yes", true},
        {"dtparam=spi=true", true},
        {"dtparam=spi=1", true},
        {"dtparam=i2c_arm=on,spi", true},
        {"dtparam=spi=off", false},
        {"dtparam=spi=n", false},
        {"dtparam=spi=no", false},
        {"dtparam=spi=false", false},
        {"dtparam=spi=0", false},
        {"dtparam=spi=on,spi=off", false},
    };
    for (const auto& [line, on] : cases) {
        kerneldoor::Layout layout = readyPi();
        spiOff(layout);
        replaceInConfig(layout, "\n#dtparam=spi=on\n", std::string("\n") + line + "\n");
        const Outcome outcome = check(layout, Build::Register);
        const std::string configLine = on ? std::string(
                                                "fault   config.txt: /boot/firmware/"
                                                "config.txt: ") +
                                                line +
                                                " (line 8) gives SPI0 to the kernel's "
                                                "driver; remedy: " +
                                                kSpiOff
                                          : "ok      config.txt: /boot/firmware/config.txt leaves "
                                            "SPI off";
        // Looks for one line only, since the same run also warns that the process is not root.
        EXPECT_THAT(outcome.lines, ::testing::Contains(configLine)) << line;
    }
}

// The ok lines say what they found: the overlay that turns SPI0 on, and how many messages a
// screen takes at spidev's buffer size.
TEST(DoctorConfig, OkFindingsNameWhatTheyFound) {
    // An overlay for another device that turns SPI0 on by itself. The ok line must name it and its
    // line, so that a reader sees why no dtparam is needed.
    kerneldoor::Layout overlay = readyPi();
    replaceInConfig(overlay, "\ndtparam=spi=on\n", "\ndtoverlay=tpm-slb9670\n");
    EXPECT_THAT(check(overlay, Build::Kernel).lines,
                ::testing::Contains("ok      config.txt: /boot/firmware/config.txt has no "
                                    "dtparam=spi=on, but dtoverlay=tpm-slb9670 (line 8) turns "
                                    "SPI0 on"));
    // The number is 32768 divided by the buffer size, rounded up. The pairs sit on the edges:
    // 32767 is one byte short of a screen and needs 2, 32768 needs 1. 4097 still needs 8, since 7
    // times 4097 is only 28679, and 65536 does not go below 1.
    const struct {
        unsigned bufsiz;
        int messages;
    } sizes[] = {{4096, 8}, {4097, 8}, {16384, 2}, {32767, 2}, {32768, 1}, {65536, 1}};
    for (const auto& [bufsiz, messages] : sizes) {
        kerneldoor::Layout layout = readyPi();
        layout.bufsiz = bufsiz;
        EXPECT_THAT(check(layout, Build::Kernel).lines,
                    ::testing::Contains(
                        "ok      spidev bufsiz: spidev takes " + std::to_string(bufsiz) +
                        " bytes a message: a full screen goes in " + std::to_string(messages)))
            << bufsiz;
    }
}

// The board's test in this process, its run over before the backlight step: the pattern is
// drawn, and the backlight and every input are faults, not tested.
TEST(DoctorBoardTest, RunOverFirstLeavesEverythingAfterThePatternNotTested) {
    // Sets the machine up by hand instead of through checked(), because this test calls testBoard
    // and not checkMachine. The steps and their order are the same, including the reset at the
    // end.
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(readyPi());
    static doctor::Report report;
    report = {};
    char* prompts = nullptr;
    std::size_t size = 0;
    doctor::BoardTestSettings settings;
    settings.prompts = ::open_memstream(&prompts, &size);
    // Answers yes the first time it is asked, so the run is over before any step that waits for a
    // person.
    settings.runEnded = [] { return true; };
    // The return value is true although nine of the ten results are faults, so it must not be
    // taken for a pass; the verdicts are in the report.
    EXPECT_TRUE(doctor::testBoard(settings, report));
    // The prompts may be read only after this, as closing the stream is what completes the buffer
    // and its size.
    std::fclose(settings.prompts);
    const std::string asked(prompts, size);
    std::free(prompts);
    boardsim::reset();
    // Nobody may be asked to press a key or to watch the backlight once the run is over.
    EXPECT_THAT(asked, Not(HasSubstr("test: press")));
    EXPECT_THAT(asked, Not(HasSubstr("backlight goes off")));
    std::istringstream lines(printed(report, false));
    std::vector<std::string> found;  // each line's verdict and check
    const std::string notTested = "; remedy: run 'lcd-doctor --test' again and let it finish";
    for (std::string line; std::getline(lines, line);) {
        // Keeps the text before the first colon, so "fault   key UP: ..." becomes "fault   key UP"
        // and the last line becomes "summary".
        found.push_back(line.substr(0, line.find(':')));
        // Holds for the lines that are not faults without looking further; each fault must end
        // with the advice to run the test again, and not with advice on mending hardware that was
        // not tried.
        EXPECT_TRUE(!line.starts_with("fault") || line.ends_with(notTested)) << line;
    }
    // The order is fixed: the pattern, the backlight, the eight keys, then the summary, which
    // makes 11 entries.
    std::vector<std::string> expected = {"ok      pattern", "fault   backlight"};
    for (const char* key : {"UP", "DOWN", "LEFT", "RIGHT", "PRESS", "K1", "K2", "K3"}) {
        expected.push_back(std::string("fault   key ") + key);
    }
    expected.push_back("summary");
    EXPECT_THAT(found, ElementsAreArray(expected));
    // Follows from that order: entry 0 is the pattern, 1 the backlight, and 2 to 9 are the keys
    // from UP to K3.
    EXPECT_THAT(report[1].finding, ::testing::StrEq("not tested: the run ended before the "
                                                    "backlight was off and on again"));
    EXPECT_THAT(report[9].finding, ::testing::StrEq("key K3 (GPIO 16, pin 36): not tested: the "
                                                    "run ended before it was asked for"));
}

// A consumer name is the holder's own text: it reaches neither the terminal nor the JSON as
// control characters or unescaped quotes.
TEST(DoctorText, ConsumerNamesAreShownSafely) {
    kerneldoor::Layout layout = readyPi();
    // A quote, an escape character and a backslash. The escape becomes '?' in both outputs; the
    // quote and the backslash stay as they are in the text and get a backslash in front in the
    // JSON.
    layout.held.push_back({0, 6, "x\"\x1b[2J\\"});
    layout.held.push_back({0, 19,
                           "\xc3\xa4\x7f\xc2\x9b"
                           "1m\x9b"});
    // Prints the same report twice, as text and as JSON. The reference stays good because
    // checked() is not called again in this test.
    const doctor::Report& report = checked(layout, Build::Kernel);
    const std::string text = printed(report, false) + printed(report, true);
    EXPECT_THAT(text, HasSubstr("\nfault   gpio 6: pin 31, joystick up: held by \"x\"?[2J\\\"; "));
    EXPECT_THAT(text,
                HasSubstr("\"finding\": \"pin 31, joystick up: held by \\\"x\\\"?[2J\\\\\\\"\""));
    EXPECT_THAT(text,
                HasSubstr("\nfault   gpio 19: pin 35, joystick down: held by \"\xc3\xa4??1m?\"; "));
    EXPECT_THAT(text,
                HasSubstr("\"finding\": \"pin 35, joystick down: held by \\\"\xc3\xa4??1m?\\\"\""));
    // Searches the raw bytes of both outputs. 0x9b would also be found inside an encoded
    // character, but the one letter used here is c3 a4 and does not contain it.
    for (const char control : {'\x1b', '\x7f', '\x9b'}) {
        EXPECT_EQ(text.find(control), std::string::npos) << int(control);
    }
}

// Text from the system reaches the report as whole UTF-8 characters: every control (C0, DEL,
// C1, raw or encoded) and every byte that begins no well-formed character shows as '?'; the JSON
// carries the characters as UTF-8, not byte by byte.
TEST(DoctorText, ForeignTextKeepsCharactersAndDropsControls) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"\xc3\xa4", "\xc3\xa4"},                          // a with diaeresis
        {"\xc2\xa0\xe2\x82\xac", "\xc2\xa0\xe2\x82\xac"},  // no-break space, euro sign
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},          // beyond the first plane
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},                  // the replacement character itself
        {"a\x1b[2Jb", "a?[2Jb"},                           // C0 (escape)
        {"a\x7f"
         "b",
         "a?b"},  // DEL
        {"a\xc2\x9b"
         "2Jb",
         "a?2Jb"},  // C1 CSI as UTF-8
        {"a\xc2\x85"
         "b",
         "a?b"},  // C1 next line as UTF-8
        {"a\x9b"
         "2Jb",
         "a?2Jb"},                     // C1 CSI as a raw byte
        {"\xc3\xc3", "??"},            // a lead byte where a continuation belongs
        {"\xe0\x82\x80", "???"},       // overlong
        {"\xed\xbf\xbf", "???"},       // a surrogate
        {"\xf4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\xe2\x82", "??"},            // cut short
    };
    for (const auto& [given, shown] : cases) {
        static doctor::Report report;
        report = {};
        // The same text goes in as the name, as the remedy and as an argument of the finding, so
        // one call tests the three fields. It is passed through "%s" and not as the format itself,
        // so that a percent sign would not be interpreted.
        report.add(doctor::Verdict::Warning, given, given, "%s", given);
        EXPECT_EQ(std::string(report[0].name), shown) << given;
        EXPECT_EQ(std::string(report[0].finding), shown) << given;
        EXPECT_EQ(std::string(report[0].remedy), shown) << given;
        const std::string quoted = std::string("\"") + shown + "\"";
        // Expects the characters between plain quotes, so they must appear in the JSON as UTF-8
        // and not as escapes. None of the samples contains a quote or a backslash, which would
        // need escaping.
        EXPECT_THAT(printed(report, true), HasSubstr("{\"check\": " + quoted +
                                                     ", \"verdict\": \"warning\", \"finding\": " +
                                                     quoted + ", \"remedy\": " + quoted + "}"))
            << given;
    }
}

// A character that does not fit whole is left out, not cut: the name keeps 31 bytes at most.
TEST(DoctorText, CharactersAreNotCutAtTheEnd) {
    static doctor::Report report;
    report = {};
    const std::string thirty(30, 'a');
    // 30 letters and a character of two bytes make 32, one more than the name holds. The whole
    // character goes, leaving 30 bytes and not 31 with half a character at the end.
    report.add(doctor::Verdict::Ok, (thirty + "\xc3\xa4").c_str(), "", "x");
    EXPECT_EQ(std::string(report[0].name), thirty);
    // 29 letters and the same character make exactly 31, so it must stay. Together the two calls
    // pin the limit from both sides.
    report.add(doctor::Verdict::Ok, (thirty.substr(1) + "\xc3\xa4").c_str(), "", "x");
    EXPECT_EQ(std::string(report[1].name), thirty.substr(1) + "\xc3\xa4");
}

// A FIFO or other node where a text file is expected is refused, not waited on.
TEST(DoctorText, OnlyRegularFilesAreRead) {
    // An array and not a pointer to a literal, since mkdtemp writes the generated name over the
    // X's.
    char folder[] = "/tmp/lcd-doctor-reads-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/config.txt";
    const std::string plain = std::string(folder) + "/model";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A reader
    // that opened it in the plain way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FILE* file = std::fopen(plain.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("text", file);
    std::fclose(file);
    static doctor::TextFile text;
    doctor::readText(fifo.c_str(), text);
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.error, EINVAL);
    // Reads into the object that has just reported a failure, so a success must also set ok again
    // and not leave the old state behind.
    doctor::readText(plain.c_str(), text);
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.text(), "text");
    std::filesystem::remove_all(folder);
}

// More findings than the report keeps: the rest are counted, in the summary and the status.
TEST(DoctorText, FindingsBeyondTheReportAreCounted) {
    kerneldoor::Layout layout = readyPi();
    std::string lines;
    // Each of the 100 lines takes K1's GPIO and gives a fault of its own; equal lines are not
    // merged.
    for (int i = 0; i < 100; ++i) {
        lines += "dtoverlay=gpio-key,gpio=21\n";
    }
    replaceInConfig(layout, "[cm4]", lines + "[cm4]");
    const doctor::Report& report = checked(layout, Build::Kernel);
    // The report is full, yet the fault count and the exit status cover the whole run. The 100
    // faults replace the single ok line for the overlays, so there are 25 + 100 = 125 checks; 29
    // of them are not shown, which leaves the 96 that were kept.
    EXPECT_EQ(report.size(), doctor::Report::kCapacity);
    EXPECT_EQ(report.count(doctor::Verdict::Fault), 100u);
    EXPECT_EQ(report.exitStatus(), 1);
    const std::string text = printed(report, false);
    // The note about the rest must stand directly before the summary, and the summary counts those
    // checks too.
    EXPECT_THAT(
        text, HasSubstr("\n...     29 more checks not shown\n" + summary(125, 25, 0, 100) + "\n"));
    EXPECT_THAT(printed(report, true),
                HasSubstr("\"not shown\": 29, \"ok\": 25, \"warnings\": 0, \"faults\": 100, "));
}

// The whole text of a ready board: every check named, in order, each ok.
TEST(DoctorText, ReadyBoardNamesEveryCheck) {
    const Outcome outcome = check(readyPi(), Build::Kernel);
    std::vector<std::string> names;
    for (const std::string& line : outcome.lines) {
        if (line.starts_with("ok      ")) {
            // "ok" and its padding take 8 characters, and the name runs from there to the colon.
            // In "ok      spi0.0: ..." the colon is at 14, so 14 - 8 = 6 characters are kept.
            names.push_back(line.substr(8, line.find(':') - 8));
        }
    }
    // The names behind the 26 checks which the summaries above count. The 16 header lines among
    // them are what drops out when the chip cannot be opened. A new check has to be added here in
    // its place, and the counts in the rows change with it.
    EXPECT_THAT(names,
                ElementsAreArray<std::string>(
                    {"board",      "kernel",  "spidev",  "spi0.0",  "spidev bufsiz", "header chip",
                     "gpio 25",    "gpio 27", "gpio 24", "gpio 6",  "gpio 19",       "gpio 5",
                     "gpio 26",    "gpio 13", "gpio 21", "gpio 20", "gpio 16",       "gpio 7",
                     "gpio 8",     "gpio 9",  "gpio 10", "gpio 11", "access gpio",   "access spi",
                     "config.txt", "overlays"}));
    EXPECT_EQ(outcome.lines[0],
              "ok      board: Raspberry Pi 4 Model B Rev 1.4 (bcm2711): lcd-demo-kernel drives "
              "it, and so does lcd-demo (as root, with SPI off)");
}

}  // namespace
