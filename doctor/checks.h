// SPDX-License-Identifier: MIT
// The doctor's checks of the machine, before anything is driven: the board, the kernel, SPI,
// the header's GPIO lines, access to the nodes and config.txt, for the kernel build or the
// register build.
#pragma once

#include <cstdint>
#include <string_view>

#include "report.h"
#include "system_reads.h"

namespace doctor {

enum class Build : uint8_t {
    Kernel,    // lcd-demo-kernel: GPIO character device and spidev, no root
    Register,  // lcd-demo: the SoC's registers through /dev/mem, root, SPI off
    Display,   // the kernel's own drivers: panel-mipi-dbi, gpio-backlight, gpio-keys
};

// Runs every check for the build, in order, into report.
void checkMachine(Build build, Report& report);

// What several checks need to know, gathered once.
struct Facts {
    Build build = Build::Kernel;
    Identity who;
    bool root = false;
    bool spidevPresent = false;     // /dev/spidev0.0
    bool spiDevicePresent = false;  // /sys/bus/spi/devices/spi0.0
    LinkName spiDriver;             // the driver bound to spi0.0, empty for none
    std::string_view model;         // the device tree's model name, empty for none
};

// The parts of checkMachine, each adding its lines.
void checkBoard(const Facts& facts, Report& report);
void checkKernel(const Facts& facts, Report& report);
void checkSpi(const Facts& facts, Report& report);
void checkGpio(const Facts& facts, Report& report);
void checkConfig(const Facts& facts, Report& report);
void checkRegisterAccess(const Facts& facts, Report& report);
// Root only: the pin controller's record of the pins' functions (debugfs).
void checkPinmux(const Facts& facts, Report& report);
// The display mode's parts: the modules, the firmware file, the overlay lines, the driver bound
// to spi0.0, the keys' input device.
void checkDisplay(const Facts& facts, Report& report);

// The first compatible string of the display overlay's panel node, which names its firmware file.
inline constexpr char kDisplayCompatible[] = "lcdboard,panel";
inline constexpr const char* kDisplayOverlayRemedy =
    "add dtoverlay=lcdboard-panel to /boot/firmware/config.txt, then reboot";

// Remedies more than one check gives.
inline constexpr const char* kSpiOffRemedy =
    "turn SPI off: remove dtparam=spi=on from /boot/firmware/config.txt (or run 'sudo raspi-config "
    "nonint do_spi 1'), then reboot";

}  // namespace doctor
