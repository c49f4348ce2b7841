// SPDX-License-Identifier: MIT
// The display mode: the board as a display and keyboard of the kernel's own drivers
// (panel-mipi-dbi with this board's firmware file on spi0.0, gpio-backlight, gpio-keys), as the
// overlays lcdboard-panel and lcdboard-keys set it up.
#include <cstdio>
#include <string_view>

#include "checks.h"

namespace doctor {

namespace {

// Compares what the kernel and the file system show with what the display mode needs, and adds a
// finding for each part to the report. The checks pass nothing to one another and none stops the
// next, so one run lists every fault it finds. Text is read into static buffers that the next call
// overwrites, so these functions must not run on two threads at once.
constexpr const char* kFirmware = "/lib/firmware/lcdboard,panel.bin";
constexpr const char* kInstallRemedy = "install the package lcdboard-pi, which brings it";

// The precision of %.*s must be an int, while size() gives a std::size_t.
int length(std::string_view text) {
    return static_cast<int>(text.size());
}

// Whether the module is loaded, or installed for the running kernel: with the kernel's own
// modules, or among DKMS's by its name alone; plain or compressed.
bool moduleThere(std::string_view release, const char* name, const char* path) {
    static TextFile file;
    char where[300];
    std::snprintf(where, sizeof where, "/sys/module/%s/initstate", name);
    readText(where, file);
    // One buffer serves all the reads, so file.ok tells of the latest one: the initstate file on
    // the first pass, the DKMS .ko on the second. For gpio_keys the order is
    // kernel/drivers/input/keyboard/gpio_keys.ko, updates/dkms/gpio_keys.ko, then both again with
    // .ko.xz.
    for (const char* end : {".ko", ".ko.xz"}) {
        if (file.ok) {
            return true;
        }
        std::snprintf(where, sizeof where, "/lib/modules/%.*s/kernel/%s%s", length(release),
                      release.data(), path, end);
        readText(where, file);
        if (file.ok) {
            return true;
        }
        std::snprintf(where, sizeof where, "/lib/modules/%.*s/updates/dkms/%s%s", length(release),
                      release.data(), name, end);
        readText(where, file);
    }
    // Here file.ok stands for the last path tried, the DKMS .ko.xz.
    return file.ok;
}

void checkModules(Report& report) {
    static TextFile release;
    readText("/proc/sys/kernel/osrelease", release);
    std::string_view text = release.text();
    // The kernel ends the release with a newline, which would otherwise land in the middle of the
    // /lib/modules path.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.remove_suffix(1);
    }
    struct Module {
        const char* name;  // as /sys/module names it
        const char* path;  // under kernel/, without .ko
        const char* shown;
    };
    // The name and the path are kept apart because sysfs writes underscores where a module's file
    // may have hyphens, as with panel_mipi_dbi.
    static constexpr Module kModules[] = {
        {"panel_mipi_dbi", "drivers/gpu/drm/tiny/panel-mipi-dbi", "panel-mipi-dbi"},
        {"gpio_backlight", "drivers/video/backlight/gpio_backlight", "gpio_backlight"},
        {"gpio_keys", "drivers/input/keyboard/gpio_keys", "gpio_keys"},
    };
    for (const Module& module : kModules) {
        if (moduleThere(text, module.name, module.path)) {
            report.add(Verdict::Ok, "module", "", "%s is there for kernel %.*s", module.shown,
                       length(text), text.data());
        } else {
            report.add(Verdict::Fault, "module",
                       "use Raspberry Pi OS's kernel, which has it, or build the module from the "
                       "running kernel's source",
                       "the running kernel (%.*s) has no %s", length(text), text.data(),
                       module.shown);
        }
    }
}

void checkPanel(const Facts& facts, Report& report) {
    static TextFile compatible;
    readText("/sys/bus/spi/devices/spi0.0/of_node/compatible", compatible);
    const std::string_view driver = facts.spiDriver.name();
    // sizeof counts the closing NUL, so 15 bytes are compared and the first compatible string must
    // match whole: "lcdboard,panel2" differs at the 15th byte.
    const bool ours = compatible.text().starts_with(
        std::string_view(kDisplayCompatible, sizeof kDisplayCompatible));
    // The driver's name alone is not enough, as panel-mipi-dbi serves other panels too and picks
    // its firmware by the compatible string.
    if (driver == "panel-mipi-dbi-spi" && ours) {
        report.add(Verdict::Ok, "display", "",
                   "spi0.0 is bound to panel-mipi-dbi with this board's firmware: the panel is a "
                   "display of the kernel's (/dev/fb*, /dev/dri/card*), and its console can show "
                   "on it");
    } else if (!driver.empty()) {
        // This also covers the right driver bound for another panel's compatible string; the
        // finding then names panel-mipi-dbi-spi itself.
        report.add(Verdict::Fault, "display", kDisplayOverlayRemedy,
                   "spi0.0 is bound to %.*s, not to panel-mipi-dbi for this board", length(driver),
                   driver.data());
    } else {
        report.add(Verdict::Fault, "display", kDisplayOverlayRemedy,
                   "%s: panel-mipi-dbi does not drive the panel",
                   facts.spiDevicePresent ? "spi0.0 has no driver" : "there is no spi0.0");
    }
}

void checkFirmware(Report& report) {
    static TextFile firmware;
    readText(kFirmware, firmware);
    // Only the first eight bytes are compared; the commands after them are not looked at.
    if (firmware.ok && firmware.text().starts_with(std::string_view("MIPI DBI"))) {
        report.add(Verdict::Ok, "firmware", "", "%s holds the panel's bring-up", kFirmware);
    } else {
        report.add(Verdict::Fault, "firmware", kInstallRemedy,
                   "%s %s: panel-mipi-dbi cannot bring the panel up", kFirmware,
                   firmware.ok ? "is not a panel-mipi-dbi firmware file" : "is missing");
    }
}

void checkKeys(Report& report) {
    static TextFile devices;
    readText("/proc/bus/input/devices", devices);
    // The quotes are part of the search, so a device whose name merely contains lcdboard-keys does
    // not match.
    if (devices.text().find("N: Name=\"lcdboard-keys\"") != std::string_view::npos) {
        report.add(Verdict::Ok, "keys", "",
                   "the joystick and keys are the input device lcdboard-keys (gpio-keys)");
    } else {
        report.add(Verdict::Fault, "keys",
                   "add dtoverlay=lcdboard-keys to /boot/firmware/config.txt, then reboot",
                   "no input device lcdboard-keys: gpio-keys does not read the keys");
    }
}

void checkOverlayLines(Report& report) {
    static TextFile config;
    const char* path = "/boot/firmware/config.txt";
    readText(path, config);
    if (!config.ok) {
        // path moves along with the read, so the findings name the file that was searched.
        path = "/boot/config.txt";
        readText(path, config);
    }
    for (const char* overlay : {"lcdboard-panel", "lcdboard-keys"}) {
        bool found = false;
        std::string_view rest = config.text();
        while (!rest.empty() && !found) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // A last line without a newline uses up the rest, which ends the loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            // The match is at the very start of the line, so "#dtoverlay=lcdboard-panel" does not
            // count.
            if (line.starts_with("dtoverlay=")) {
                line.remove_prefix(10);
                // The name ends at a comma, blank or carriage return: "lcdboard-keys,a=1" gives
                // "lcdboard-keys". Without one of these the whole rest of the line is the name.
                const std::string_view name = line.substr(0, line.find_first_of(", \t\r"));
                found = name == overlay;
            }
        }
        if (found) {
            report.add(Verdict::Ok, "config.txt", "", "%s: dtoverlay=%s", path, overlay);
        } else {
            report.add(Verdict::Fault, "config.txt",
                       "add the line to /boot/firmware/config.txt, then reboot",
                       "%s has no dtoverlay=%s", config.ok ? path : "config.txt", overlay);
        }
    }
}

}  // namespace

// Causes come before effects: the driver can bind and the keys can appear only once the modules
// and overlays are in place, so the first fault is the one to mend first.
void checkDisplay(const Facts& facts, Report& report) {
    checkModules(report);
    checkFirmware(report);
    checkOverlayLines(report);
    checkPanel(facts, report);
    checkKeys(report);
}

}  // namespace doctor
