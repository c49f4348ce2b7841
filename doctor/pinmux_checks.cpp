// SPDX-License-Identifier: MIT
// What only root sees: the pin controller's own record of which device each pin is muxed to
// (debugfs), which shows devices that take the board's pins without requesting them as GPIO
// lines (an audio interface, a second SPI controller, ...), and SPI0's pins given to its
// controller.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "board_lines.h"
#include "checks.h"
#include "header_chip.h"

namespace doctor {

namespace {

constexpr const char* kPinctrlFolder = "/sys/kernel/debug/pinctrl";

// The folder of the header's pin controller: "<device>-<label>", e.g.
// "fe200000.gpio-pinctrl-bcm2711"; device gets "<device>". False when there is none.
bool findController(char (&folder)[256], char (&device)[256]) {
    const int fd = ::open(kPinctrlFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool found = false;
    alignas(dirent64) char entries[4096];
    ssize_t got = 0;
    while (!found && (got = ::getdents64(fd, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got && !found;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            for (std::string_view label : kernelboard::kHeaderChipLabels) {
                if (name.size() > label.size() + 1 && name.ends_with(label) &&
                    name[name.size() - label.size() - 1] == '-') {
                    name.copy(folder, sizeof folder - 1);
                    folder[std::min(name.size(), sizeof folder - 1)] = '\0';
                    const std::string_view owner = name.substr(0, name.size() - label.size() - 1);
                    device[owner.copy(device, sizeof device - 1)] = '\0';
                    found = true;
                    break;
                }
            }
        }
    }
    ::close(fd);
    return found;
}

struct PinMux {
    std::string_view owner;  // empty when no device claims the pin
    std::string_view function;
};

// The line of pin in pinmux-pins: "pin 20 (gpio20): fe203000.i2s (GPIO UNCLAIMED) function pcm
// group pcm_pins"; found false when the pin is not listed.
PinMux muxOf(std::string_view text, unsigned pin, bool& found) {
    found = false;
    char start[24];
    const int length = std::snprintf(start, sizeof start, "pin %u (", pin);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(std::string_view(start, static_cast<std::size_t>(length)))) {
            continue;
        }
        found = true;
        const std::size_t colon = line.find("): ");
        if (colon == std::string_view::npos) {
            return {};
        }
        line.remove_prefix(colon + 3);
        PinMux mux;
        if (!line.starts_with("(MUX UNCLAIMED)")) {
            mux.owner = line.substr(0, line.find(' '));
        }
        const std::size_t function = line.find(" function ");
        if (function != std::string_view::npos) {
            const std::string_view rest = line.substr(function + 10);
            mux.function = rest.substr(0, rest.find(' '));
        }
        return mux;
    }
    return {};
}

int length(std::string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace

void checkPinmux(const Facts& facts, Report& report) {
    char folder[256];
    char device[256];
    if (!facts.root || !findController(folder, device)) {
        return;  // debugfs is root's, and mounted on most systems; without it there is no line
    }
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s/pinmux-pins", kPinctrlFolder, folder);
    static TextFile pins;
    readText(path, pins);
    if (!pins.ok) {
        return;
    }
    const bool kernelBuild = facts.build == Build::Kernel;
    const std::size_t before = report.size();
    std::string_view spiController;
    for (const HeaderLine& line : kHeaderLines) {
        bool listed = false;
        const PinMux mux = muxOf(pins.text(), line.gpio, listed);
        const bool ownController = mux.owner.empty() || mux.owner == device;
        const bool spiOwner = line.use == LineUse::Spi && mux.owner.ends_with(".spi");
        char check[32];
        std::snprintf(check, sizeof check, "pinmux %u", line.gpio);
        if (spiOwner && kernelBuild) {
            spiController = mux.owner;
        } else if (spiOwner) {
            report.add(Verdict::Fault, check, kSpiOffRemedy,
                       "pin %u, %s: the pin controller gives it to %.*s, the kernel's SPI "
                       "controller",
                       line.pin, line.role, length(mux.owner), mux.owner.data());
        } else if (!ownController) {
            report.add(Verdict::Fault, check,
                       "remove the dtoverlay line of that device from /boot/firmware/config.txt, "
                       "then reboot",
                       "pin %u, %s: the pin controller gives it to %.*s (function %.*s)", line.pin,
                       line.role, length(mux.owner), mux.owner.data(), length(mux.function),
                       mux.function.data());
        } else if (line.use == LineUse::Spi && kernelBuild && line.gpio != 7) {
            report.add(Verdict::Warning, check,
                       facts.spidevPresent ? "check that no overlay moved SPI0's pins"
                                           : "turn SPI on (dtparam=spi=on), then reboot",
                       "pin %u, %s: not given to the SPI controller", line.pin, line.role);
        }
    }
    if (report.size() == before) {
        if (kernelBuild) {
            report.add(Verdict::Ok, "pinmux", "",
                       "%s: SPI0's pins given to %.*s, no pin of the board to another device",
                       device, length(spiController), spiController.data());
        } else {
            report.add(Verdict::Ok, "pinmux", "", "%s: no pin of the board given to a device",
                       device);
        }
    }
}

}  // namespace doctor
