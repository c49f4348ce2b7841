// SPDX-License-Identifier: MIT
// SPI0: the spidev node, the driver bound to spi0.0, and spidev's buffer size.
#include <charconv>
#include <cstring>
#include <string_view>

#include "checks.h"
#include "failure_report.h"

namespace doctor {

namespace {

// Judges from the gathered Facts and a few sysfs files whether a program can drive the panel over
// SPI0, and adds what it finds to the Report. checkSpi runs three steps in turn: the device node,
// the driver bound to spi0.0, then the size of spidev's buffer. The build decides what counts as
// good: the register build wants the kernel's SPI driver absent, so only the first step speaks for
// it. A step whose subject is missing returns without adding a line.
constexpr const char* kSpidev = "/dev/spidev0.0";
// 128 x 128 pixels at 2 bytes each: 32768 bytes.
constexpr std::size_t kScreenBytes = 128 * 128 * 2;

// Drivers that an overlay puts on spi0.0 in place of spidev, by the kind of device they serve;
// any other is "another device's driver".
struct DriverKind {
    std::string_view name;
    bool prefix;  // name is the start of the driver's name
    // Printed in mid-sentence in both the finding and the remedy, so it has to be a noun phrase
    // with its article.
    const char* kind;
};
constexpr DriverKind kDriverKinds[] = {
    {"fb_", true, "a framebuffer panel driver (fbtft)"},
    {"panel-mipi-dbi-spi", false, "a DRM panel driver (tinydrm)"},
    {"ads7846", false, "the ads7846 touch controller"},
    {"mcp251x", false, "a CAN controller (mcp2515)"},
    {"enc28j60", false, "an Ethernet controller"},
    {"w5100", false, "an Ethernet controller"},
    {"tpm_tis_spi", false, "a TPM"},
};

const char* driverKind(std::string_view driver) {
    // The first match wins: "fb_ili9341" matches by its prefix, while "ads7846" has to be equal in
    // full.
    for (const DriverKind& known : kDriverKinds) {
        if (known.prefix ? driver.starts_with(known.name) : driver == known.name) {
            return known.kind;
        }
    }
    return "another device's driver";
}

// The precision of %.*s has to be an int, and a string_view need not end in NUL, so the views are
// printed with their length.
int length(std::string_view text) {
    return static_cast<int>(text.size());
}

void checkNode(const Facts& facts, Report& report) {
    const std::string_view driver = facts.spiDriver.name();
    // An empty name means no driver is bound, which is not the same as a foreign one.
    const bool foreign = !driver.empty() && driver != "spidev";
    // Here the verdicts turn round: either sign of the kernel's driver is a fault, and finding
    // neither is ok.
    if (facts.build == Build::Register) {
        if (facts.spidevPresent || facts.spiDevicePresent) {
            report.add(Verdict::Fault, "spi", kSpiOffRemedy,
                       "the kernel's SPI driver runs SPI0 (%s): it fights the register build "
                       "for the controller",
                       facts.spidevPresent ? "/dev/spidev0.0 is there" : "spi0.0 is there");
        } else {
            report.add(Verdict::Ok, "spi", "", "SPI0 is left to the register build (SPI is off)");
        }
        return;
    }
    if (facts.spidevPresent) {
        report.add(Verdict::Ok, "spidev", "", "%s is there: SPI0 is on", kSpidev);
    } else if (foreign) {
        report.add(Verdict::Fault, "spidev", "free spi0.0 as the next check says",
                   "%s is missing: spi0.0 is bound to %.*s, not to spidev", kSpidev, length(driver),
                   driver.data());
    } else {
        report.add(Verdict::Fault, "spidev", kernelboard::kSpiOnRemedy, "%s is missing: SPI is off",
                   kSpidev);
    }
}

void checkDriver(const Facts& facts, Report& report) {
    if (!facts.spiDevicePresent || facts.build == Build::Register) {
        return;  // the check above has said it
    }
    const std::string_view driver = facts.spiDriver.name();
    if (driver == "spidev") {
        report.add(Verdict::Ok, "spi0.0", "", "bound to spidev");
        return;
    }
    TextFile override;
    readText("/sys/bus/spi/devices/spi0.0/driver_override", override);
    std::string_view forced = override.text();
    // sysfs ends the value with a newline, which would defeat the comparison below and break the
    // finding's line.
    while (!forced.empty() && (forced.back() == '\n' || forced.back() == '\0')) {
        forced.remove_suffix(1);
    }
    // The kernel prints "(null)" when no override is set; cleared, it leaves the parenthesis out
    // of the finding.
    if (forced == "(null)") {
        forced = {};
    }
    if (driver.empty()) {
        report.add(Verdict::Fault, "spi0.0",
                   "bind it to spidev: 'echo spidev | sudo tee /sys/bus/spi/devices/spi0.0/"
                   "driver_override' and 'echo spi0.0 | sudo tee /sys/bus/spi/drivers/spidev/"
                   "bind'",
                   "no driver is bound to spi0.0%s%.*s%s",
                   forced.empty() ? "" : " (driver_override: ", length(forced), forced.data(),
                   forced.empty() ? "" : ")");
        return;
    }
    // Static, so that a second 16 kB buffer does not join override on the stack; each call
    // overwrites it.
    static TextFile compatible;
    readText("/sys/bus/spi/devices/spi0.0/of_node/compatible", compatible);
    // The property is a list of NUL-separated strings, and only its start is compared. The same
    // driver with another panel's entry goes on to the general fault below.
    if (driver == "panel-mipi-dbi-spi" && compatible.text().starts_with(std::string_view(
                                              kDisplayCompatible, sizeof kDisplayCompatible))) {
        report.add(Verdict::Fault, "spi0.0",
                   "to run them, remove the dtoverlay=lcdboard-panel and dtoverlay=lcdboard-keys "
                   "lines from /boot/firmware/config.txt, then reboot",
                   "bound to panel-mipi-dbi-spi with this board's firmware: the board is a "
                   "display of the kernel's (lcd-doctor --mode display checks that mode), and "
                   "lcd-demo-kernel and lcd-show cannot run beside it");
        return;
    }
    const char* kind = driverKind(driver);
    // add() formats only the finding, so a remedy that varies is put together here; the longest
    // kind in the table makes about 107 characters.
    char remedy[200];
    std::snprintf(remedy, sizeof remedy,
                  "remove the dtoverlay line of %s from /boot/firmware/config.txt, then reboot",
                  kind);
    report.add(Verdict::Fault, "spi0.0", remedy,
               "bound to %.*s, %s, which will fight the program for SPI0 and the panel's chip "
               "select",
               length(driver), driver.data(), kind);
}

void checkBufferSize(const Facts& facts, Report& report) {
    if (!facts.spidevPresent || facts.build == Build::Register) {
        return;
    }
    TextFile parameter;
    readText("/sys/module/spidev/parameters/bufsiz", parameter);
    std::size_t size = 0;
    const char* end = parameter.bytes + parameter.length;
    // Parsing stops at the first non-digit, so "4096\n" gives 4096; empty text or a number too
    // large sets ec.
    const auto parsed = std::from_chars(parameter.bytes, end, size);
    // Zero has to be turned away here because the size is a divisor below.
    if (!parameter.ok || parsed.ec != std::errc{} || size == 0) {
        report.add(Verdict::Warning, "spidev bufsiz",
                   "check that spidev is the kernel's own driver ('modinfo spidev')",
                   "spidev's buffer size cannot be read from /sys/module/spidev/parameters/"
                   "bufsiz; 4096 bytes are assumed");
        return;
    }
    // Rounded up: 4096 gives 36863 / 4096 = 8 messages, and 1000 gives 33767 / 1000 = 33, the last
    // one partly filled.
    const std::size_t messages = (kScreenBytes + size - 1) / size;
    if (size < 4096) {
        report.add(Verdict::Warning, "spidev bufsiz",
                   "add spidev.bufsiz=4096 to /boot/firmware/cmdline.txt, then reboot",
                   "spidev takes only %zu bytes a message: a full screen needs %zu messages", size,
                   messages);
    } else {
        report.add(Verdict::Ok, "spidev bufsiz", "",
                   "spidev takes %zu bytes a message: a full screen goes in %zu", size, messages);
    }
}

}  // namespace

// Keep checkDriver straight after checkNode, whose remedy for a foreign driver points to "the next
// check".
void checkSpi(const Facts& facts, Report& report) {
    checkNode(facts, report);
    checkDriver(facts, report);
    checkBufferSize(facts, report);
}

}  // namespace doctor
