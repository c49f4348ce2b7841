// SPDX-License-Identifier: MIT
// The real lcd_demo under device trees of our own: a tmpfs over /sys/firmware holds the
// compatible list, and a tmpfs over /dev leaves out /dev/mem, so that the library, once reached,
// fails its start saying it cannot open /dev/mem; where the guard refuses, nothing of the
// library shows.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "case_name.h"
#include "private_mount_namespace.h"
#include "program_run.h"

namespace {

using namespace std::string_literals;
using testsupport::ProgramRun;
using testsupport::runProgram;

const std::string kFailedLine = "bcm2835 init failed  !!! \r\n";
const std::string kDevMemFailure = "Unable to open /dev/mem";

// Enters a private mount namespace with an empty /dev (but /dev/null) once per process; the
// reason when that cannot be done.
std::string privateNamespace() {
    static const std::string failure = []() -> std::string {
        if (geteuid() != 0) {
            return "needs root to mount tmpfs file systems";
        }
        if (const std::string why = EnterPrivateMountNamespace(); !why.empty()) {
            return why;
        }
        const auto failed = [](const char* what) { return what + ": "s + std::strerror(errno); };
        if (mount("devices", "/dev", "tmpfs", 0, "mode=755") != 0) {
            return failed("mounting a tmpfs over /dev");
        }
        // A null device node of our own in the namespace's /dev.
        if (::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) {
            return failed("making /dev/null");
        }
        return "";
    }();
    return failure;
}

// What stands at the compatible list's path.
enum class Node { File, Fifo, Folder, LinkLoop };

// A fresh /sys/firmware; with a device tree whose compatible list is given, or none at all.
std::string firmware(const std::optional<std::string>& compatible, Node node) {
    ::umount2("/sys/firmware", MNT_DETACH);
    if (mount("firmware", "/sys/firmware", "tmpfs", 0, "mode=755") != 0) {
        return "mounting a tmpfs over /sys/firmware: "s + std::strerror(errno);
    }
    if (compatible) {
        const char* path = "/sys/firmware/devicetree/base/compatible";
        ::mkdir("/sys/firmware/devicetree", 0755);
        ::mkdir("/sys/firmware/devicetree/base", 0755);
        if (node == Node::Fifo) {
            ::mkfifo(path, 0644);
        } else if (node == Node::Folder) {
            ::mkdir(path, 0755);
        } else if (node == Node::LinkLoop) {
            ::symlink(path, path);
        } else {
            std::ofstream(path, std::ios::binary) << *compatible;
        }
    }
    return "";
}

struct BoardCase {
    const char* name;
    std::optional<std::string> compatible;
    bool reachesLibrary;
    std::string named;  // what the refusal names
    Node node = Node::File;
};

class GuardedStartTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(GuardedStartTest, MapsOnlyBoardsTheLibraryDrives) {
    if (const std::string why = privateNamespace(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(firmware(GetParam().compatible, GetParam().node), "");
    // Ended after 20 s if it waits on something.
    const ProgramRun run =
        runProgram("/usr/bin/timeout", {.args = {"20", LCD_DEMO_PATH}, .bareEnvironment = true});
    EXPECT_EQ(run.out, kFailedLine);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    if (GetParam().reachesLibrary) {
        EXPECT_NE(run.err.find(kDevMemFailure), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("lcd_demo_kernel"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err.find("/dev/mem"), std::string::npos) << run.err;
        EXPECT_EQ(run.err, "bcm2835_init: "s + GetParam().named +
                               "; nothing mapped (the register build drives the BCM2835, "
                               "BCM2836, BCM2837 and BCM2711: Pi 1 to Pi 4). Use a program "
                               "linked with the kernel backend, for example lcd_demo_kernel, "
                               "which reaches GPIO and SPI through the kernel's drivers on "
                               "every Pi.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, GuardedStartTest,
    ::testing::Values(
        BoardCase{"Pi5", "raspberrypi,5-model-b\0brcm,bcm2712\0"s, false,
                  "raspberrypi,5-model-b: a SoC the bcm2835 library cannot drive"},
        BoardCase{"Pi4", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, true, ""},
        BoardCase{"Zero2W", "raspberrypi,model-zero-2-w\0brcm,bcm2837\0"s, true, ""},
        BoardCase{"ControlBytesInName", "evil\x1b[2J\0vendor,soc\0"s, false,
                  "evil\\x1b[2J: a SoC the bcm2835 library cannot drive"},
        BoardCase{"NoDeviceTree", std::nullopt, false, "no device tree: not a Raspberry Pi"},
        // Cut at 1024 bytes, the last name would read brcm,bcm2711.
        BoardCase{"LongListOfAnotherSoc",
                  "board,x\0"s + std::string(1003, 'f') + "\0brcm,bcm27110\0"s, false,
                  "board,x: a SoC the bcm2835 library cannot drive"},
        BoardCase{"EmptyBoardName", "\0brcm,bcm2712\0"s, false,
                  "a board with an empty name: a SoC the bcm2835 library cannot "
                  "drive"},
        BoardCase{"ListOverTheLimit",
                  "raspberrypi,4-model-b\0brcm,bcm2711\0"s + std::string(5000, 'f') + "\0"s, false,
                  "cannot tell the SoC: /sys/firmware/devicetree/base/compatible "
                  "is longer than 4096 bytes"},
        BoardCase{"Fifo", ""s, false,
                  "cannot tell the SoC: /sys/firmware/devicetree/base/compatible "
                  "is not a regular file",
                  Node::Fifo},
        BoardCase{"Folder", ""s, false,
                  "cannot tell the SoC: /sys/firmware/devicetree/base/compatible "
                  "is not a regular file",
                  Node::Folder},
        BoardCase{"LinkLoop", ""s, false,
                  "cannot tell the SoC: reading /sys/firmware/devicetree/base/compatible failed: "
                  "Too many levels of symbolic links",
                  Node::LinkLoop}),
    testsupport::CaseName());

}  // namespace
