// SPDX-License-Identifier: MIT
// The header's GPIO chip found by its label, who holds each of the board's lines, and whether
// the user may open the chip and the spidev node.
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board_lines.h"
#include "checks.h"
#include "failure_report.h"
#include "header_chip.h"

namespace doctor {

namespace {

using kernelboard::ChipSearch;

// Programs of this project that hold the board's lines while they run.
constexpr std::string_view kOwnPrograms[] = {"lcd_demo_kernel", "lcd_doctor", "lcd-keys",
                                             "lcd_keys"};

// Compares beginnings, so a consumer label with something after the program's name still counts as
// one of this project's.
bool isOwnProgram(std::string_view consumer) {
    for (std::string_view name : kOwnPrograms) {
        if (consumer.starts_with(name)) {
            return true;
        }
    }
    return false;
}

// What to look at when the kernel refuses a node whose owner, group and mode let the user in.
constexpr const char* kRefusedRemedy =
    "something besides the node's mode refuses it: check that /dev is not mounted nodev, and the "
    "rules of a security module or a container's devices";

// SPI0's second chip select, which the board does not use.
constexpr unsigned kUnusedChipSelect = 7;

// The kernel's SPI driver names its chip selects "spi0 CS0", "spi0 CS1".
bool isSpiDriver(std::string_view consumer) {
    return consumer.starts_with("spi0");
}

void checkLine(const Facts& facts, int chipFd, const HeaderLine& line, Report& report) {
    gpio_v2_line_info info{};
    info.offset = line.gpio;
    char check[32];
    std::snprintf(check, sizeof check, "gpio %u", line.gpio);
    if (::ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) {
        report.add(Verdict::Warning, check, "check the line with 'gpioinfo'",
                   "pin %u, %s: its line info cannot be read (%s)", line.pin, line.role,
                   std::strerror(errno));
        return;
    }
    info.consumer[sizeof info.consumer - 1] = '\0';
    const bool used = (info.flags & GPIO_V2_LINE_FLAG_USED) != 0;
    const std::string_view consumer = info.consumer;
    const bool spiDriver = used && isSpiDriver(consumer);
    const bool kernelBuild = facts.build == Build::Kernel;
    if (line.use == LineUse::Spi) {
        if (spiDriver && kernelBuild) {
            report.add(Verdict::Ok, check, "", "pin %u, %s: held by \"%s\", the SPI driver",
                       line.pin, line.role, info.consumer);
        } else if (spiDriver) {
            report.add(Verdict::Fault, check, kSpiOffRemedy,
                       "pin %u, %s: held by \"%s\", the kernel's SPI driver", line.pin, line.role,
                       info.consumer);
        } else if (used) {
            report.add(Verdict::Fault, check,
                       "stop that program, or remove the overlay that claims it, then reboot",
                       "pin %u, %s: held by \"%s\", not by the SPI driver", line.pin, line.role,
                       info.consumer);
        } else if (line.gpio > 8 || !kernelBuild) {
            report.add(
                Verdict::Ok, check, "", "pin %u, %s: free%s", line.pin, line.role,
                kernelBuild ? " (the pin controller gives it to SPI0 without requesting it)" : "");
        } else if (line.gpio == kUnusedChipSelect && facts.spidevPresent) {
            report.add(Verdict::Ok, check, "",
                       "pin %u, %s: free (SPI0 with one chip select; the board leaves CE1 unused)",
                       line.pin, line.role);
        } else {
            report.add(Verdict::Warning, check,
                       facts.spidevPresent
                           ? "check that no overlay moved SPI0's chip selects (cs0_pin, cs1_pin)"
                           : kernelboard::kSpiOnRemedy,
                       "pin %u, %s: not held by the SPI driver%s", line.pin, line.role,
                       facts.spidevPresent ? "" : " (SPI is off)");
        }
        return;
    }
    if (!used) {
        report.add(Verdict::Ok, check, "", "pin %u, %s: free", line.pin, line.role);
        return;
    }
    const char* remedy =
        isOwnProgram(consumer)
            ? "that program of this board is running: stop it (Ctrl-C, or 'systemctl stop' for a "
              "service), then start again"
            : "stop that program, or remove the overlay that claims the line from "
              "/boot/firmware/config.txt and reboot";
    report.add(Verdict::Fault, check, remedy, "pin %u, %s: held by \"%s\"", line.pin, line.role,
               info.consumer);
}

// Which of a node's permission bits the kernel applies to the user: the owner's when the user
// owns it, else the group's when the user is in its group, else the others'.
enum class Through : uint8_t { Owner, Group, Others };

Through through(const Identity& who, const NodeStatus& node) {
    return who.uid == node.uid     ? Through::Owner
           : who.inGroup(node.gid) ? Through::Group
                                   : Through::Others;
}

// rw for the user through the bits that apply.
bool mayOpen(const Identity& who, const NodeStatus& node) {
    const unsigned shift = through(who, node) == Through::Owner   ? 6u
                           : through(who, node) == Through::Group ? 3u
                                                                  : 0u;
    return ((node.mode >> shift) & 06u) == 06u;
}

// What a node that the user may not open means: a fault for the board's own nodes, a warning
// for a node only one program needs (purpose names it).
struct NodeNeed {
    Verdict denied;
    const char* purpose;  // e.g. " (lcd-keys needs it)"; "" for the board's own nodes
};

constexpr const char* kUdevRemedy =
    "the node's udev rule is missing: the system should give it to its group with mode 0660 "
    "(reinstall the system's udev rules, or reboot)";

// refused: the kernel refused to open the node (EACCES) when it was tried; false when it was
// opened or not tried.
void checkAccess(const Facts& facts, const char* path, const NodeStatus& node, NodeNeed need,
                 bool refused, Report& report) {
    char group[64];
    groupName(node.gid, group);
    char check[32];
    std::snprintf(check, sizeof check, "access %.24s", group);
    if (facts.root) {
        report.add(Verdict::Ok, check, "",
                   "%s: running as root, which may open it; run lcd-doctor as the user of "
                   "lcd-demo-kernel to check that user's groups",
                   path);
        return;
    }
    const bool groupMay = ((node.mode >> 3) & 06u) == 06u;
    const Through bits = through(facts.who, node);
    if (mayOpen(facts.who, node) && refused) {
        report.add(need.denied, check, kRefusedRemedy,
                   "%s (group %s, mode %04o): its mode lets the user open it, but the kernel "
                   "refuses it (permission denied)%s",
                   path, group, node.mode, need.purpose);
    } else if (mayOpen(facts.who, node)) {
        report.add(Verdict::Ok, check, "", "%s (group %s, mode %04o): the user may open it%s", path,
                   group, node.mode, need.purpose);
    } else if (bits == Through::Owner) {
        report.add(need.denied, check, kUdevRemedy,
                   "%s (group %s, mode %04o): the user owns it, and its mode does not let its "
                   "owner read and write it%s",
                   path, group, node.mode, need.purpose);
    } else if (bits == Through::Group) {
        report.add(need.denied, check, kUdevRemedy,
                   "%s (group %s, mode %04o): the user is in the group %s, and its mode does not "
                   "let the group read and write it%s",
                   path, group, node.mode, group, need.purpose);
    } else if (groupMay && listedInGroup(facts.who.uid, node.gid)) {
        report.add(need.denied, check,
                   "log out and in again (or reboot), so that the session gets the group",
                   "%s (group %s, mode %04o): the user was added to the group %s after this "
                   "session began%s",
                   path, group, node.mode, group, need.purpose);
    } else if (groupMay) {
        char remedy[160];
        std::snprintf(remedy, sizeof remedy, "'sudo usermod -aG %s $USER', then log in again",
                      group);
        report.add(need.denied, check, remedy,
                   "%s (group %s, mode %04o): the user is not in the group %s%s", path, group,
                   node.mode, group, need.purpose);
    } else {
        report.add(need.denied, check, kUdevRemedy,
                   "%s (group %s, mode %04o): its mode does not let the group read and write it%s",
                   path, group, node.mode, need.purpose);
    }
}

// The board's own nodes: the user must be able to open them.
void checkBoardNode(const Facts& facts, const char* path, bool refused, Report& report) {
    const NodeStatus node = nodeStatus(path);
    if (node.exists) {  // a missing one has had its own check
        checkAccess(facts, path, node, {Verdict::Fault, ""}, refused, report);
    }
}

// /dev/uinput, which lcd-keys writes its key events to: checked once the udev rule of the
// Pi's package has given it to the group input, a warning only, as the board works without it.
void checkKeysNode(const Facts& facts, Report& report) {
    constexpr const char* kUinput = "/dev/uinput";
    const NodeStatus node = nodeStatus(kUinput);
    if (!node.exists) {
        return;
    }
    char group[64];
    groupName(node.gid, group);
    if (std::string_view(group) == "input") {
        checkAccess(facts, kUinput, node, {Verdict::Warning, " (lcd-keys needs it)"}, false,
                    report);
    }
}

}  // namespace

void checkGpio(const Facts& facts, Report& report) {
    kernelboard::HeaderChip chip;
    const ChipSearch search = kernelboard::searchHeaderChip(chip);
    const char* groupsRemedy = kernelboard::kGroupsRemedy;
    switch (search.outcome) {
        case ChipSearch::Found: {
            gpiochip_info info{};
            if (::ioctl(chip.fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0) {
                info.label[sizeof info.label - 1] = '\0';
                report.add(Verdict::Ok, "header chip", "", "%s (%s, %u lines)", chip.path,
                           info.label, info.lines);
            }
            for (const HeaderLine& line : kHeaderLines) {
                checkLine(facts, chip.fd, line, report);
            }
            ::close(chip.fd);
            break;
        }
        case ChipSearch::Denied: {
            // Refused although its mode lets the user in: the groups are not the cause.
            const bool modeLets = facts.root || mayOpen(facts.who, nodeStatus(search.deniedPath));
            report.add(Verdict::Fault, "header chip", modeLets ? kRefusedRemedy : groupsRemedy,
                       "permission denied on %s: its lines cannot be checked", search.deniedPath);
            break;
        }
        case ChipSearch::NoneFound:
            report.add(Verdict::Fault, "header chip",
                       "run it on a Raspberry Pi with the board, on a kernel of 5.10 or later",
                       "no GPIO chip of the 40-pin header: %s", kernelboard::kNoHeaderChipCause);
            break;
        case ChipSearch::ListFailed:
            report.add(Verdict::Fault, "header chip", "check that /dev is mounted",
                       "/dev cannot be listed (%s)", std::strerror(search.error));
            break;
    }
    if (facts.build == Build::Kernel) {
        const char* chipPath = search.outcome == ChipSearch::Found    ? chip.path
                               : search.outcome == ChipSearch::Denied ? search.deniedPath
                                                                      : nullptr;
        if (chipPath != nullptr) {
            checkBoardNode(facts, chipPath, search.outcome == ChipSearch::Denied, report);
        }
        checkBoardNode(facts, "/dev/spidev0.0", false, report);
        checkKeysNode(facts, report);
    }
}

}  // namespace doctor
