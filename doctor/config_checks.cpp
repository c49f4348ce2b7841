// SPDX-License-Identifier: MIT
// config.txt of the firmware: whether dtparam=spi=on is there, and overlays known to take SPI0
// or the board's lines.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "board_lines.h"
#include "checks.h"

namespace doctor {

namespace {

// Judges config.txt from the first of two places where it can be read, going through its settings
// twice. The first pass boils the spi parameters down to one final state, which is judged against
// what the build needs: SPI on for the kernel build, off for the register build. The second pass
// looks each dtoverlay up in a table of known overlays and reports those that take SPI0 or a line
// of the board. Both passes share one line reader, so comments, section headers and line numbers
// are treated alike.
constexpr const char* kConfigPaths[] = {"/boot/firmware/config.txt", "/boot/config.txt"};

// What an overlay takes: SPI0's chip select its device sits on (0 or 1), or kSetsUpSpi0 for
// the overlays that configure SPI0 itself, or kNoSpi0; and GPIO lines given by parameters, with
// their defaults.
constexpr int kSetsUpSpi0 = -2;
constexpr int kNoSpi0 = -1;
// A slot with an empty name is unused; overlays with fewer than three pin parameters leave the
// rest of their slots so.
struct PinParameter {
    std::string_view name;
    int defaultPin;  // -1: none unless given
};
struct KnownOverlay {
    std::string_view name;
    const char* what;
    int spi0ChipSelect;
    PinParameter pins[3];
};
// Names are compared whole, so an overlay missing here goes unreported. A pin with default -1
// counts only when the line gives it, while the other defaults count even when the line has no
// parameters.
constexpr KnownOverlay kOverlays[] = {
    {"spi0-1cs", "SPI0 with one chip select", kSetsUpSpi0, {{"cs0_pin", 8}}},
    {"spi0-2cs", "SPI0 with two chip selects", kSetsUpSpi0, {{"cs0_pin", 8}, {"cs1_pin", 7}}},
    {"fbtft",
     "a framebuffer panel driver (fbtft)",
     0,
     {{"dc_pin", -1}, {"reset_pin", -1}, {"led_pin", -1}}},
    {"mipi-dbi-spi",
     "a DRM panel driver (tinydrm)",
     0,
     {{"dc-gpio", -1}, {"reset-gpio", -1}, {"backlight-gpio", -1}}},
    {"ads7846", "the ads7846 touch controller", 1, {{"penirq", 255}}},
    {"mcp2515-can0", "a CAN controller (mcp2515)", 0, {{"interrupt", 25}}},
    {"mcp2515-can1", "a CAN controller (mcp2515)", 1, {{"interrupt", 24}}},
    {"enc28j60", "an Ethernet controller", 0, {{"int_pin", 25}}},
    {"w5500", "an Ethernet controller", 0, {{"int_pin", 25}}},
    {"tpm-slb9670", "a TPM", 1, {}},
    {"spi1-1cs", "SPI1", kNoSpi0, {{"cs0_pin", 18}}},
    {"spi1-2cs", "SPI1", kNoSpi0, {{"cs0_pin", 18}, {"cs1_pin", 17}}},
    {"spi1-3cs", "SPI1", kNoSpi0, {{"cs0_pin", 18}, {"cs1_pin", 17}, {"cs2_pin", 16}}},
    {"gpio-key", "a key driver", kNoSpi0, {{"gpio", 3}}},
    {"gpio-shutdown", "the shutdown button driver", kNoSpi0, {{"gpio_pin", 3}}},
    {"gpio-fan", "a fan driver", kNoSpi0, {{"gpiopin", 12}}},
    {"gpio-ir", "an infrared receiver", kNoSpi0, {{"gpio_pin", 18}}},
    {"gpio-ir-tx", "an infrared transmitter", kNoSpi0, {{"gpio_pin", 18}}},
    {"w1-gpio", "a 1-Wire bus", kNoSpi0, {{"gpiopin", 4}}},
    {"pwm", "a PWM output", kNoSpi0, {{"pin", 18}}},
    {"pwm-2chan", "two PWM outputs", kNoSpi0, {{"pin", 18}, {"pin2", 19}}},
};
// SPI1's MISO, MOSI and SCLK, whatever the parameters say.
constexpr unsigned kSpi1Lines[] = {19, 20, 21};

// Carriage returns are stripped too, so a file with CRLF line ends still matches "on" or "[none]".
// A blank text returns early, because substr would throw when started at npos.
std::string_view trim(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The precision of "%.*s" must be an int, and the views printed with it are not null-terminated.
int length(std::string_view text) {
    return static_cast<int>(text.size());
}

// The value of parameter name in "a=1,b=2"; found false when it is not given.
std::string_view parameter(std::string_view list, std::string_view name, bool& found) {
    found = false;
    std::string_view value;
    // Each turn cuts one item off the front. For "spi=off, spi=on" and the name spi, the value is
    // first "off", then "on", and "on" is returned.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trim(list.substr(0, comma));
        const std::size_t equals = item.find('=');
        if (trim(item.substr(0, equals)) == name) {
            found = true;  // the last one counts, as the firmware applies them in order
            // A bare name such as "spi" counts as given with an empty value; the caller decides
            // what that means.
            value = equals == std::string_view::npos ? std::string_view{}
                                                     : trim(item.substr(equals + 1));
        }
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return value;
}

// spiOn is false both when SPI is turned off and when no line mentions it; spiLine tells the two
// apart, being 0 only in the second case.
struct ConfigState {
    int spiLine = 0;  // the line of the last spi parameter, 0 for none
    bool spiOn = false;
};

// A known overlay's line: its fault or warning for the build, added to the report; false when
// it takes nothing of the board's.
bool checkOverlay(const Facts& facts, const KnownOverlay& overlay, std::string_view parameters,
                  int lineNumber, std::string_view lineText, Report& report) {
    // The lines the overlay takes are collected first, then the cases below are tried from the
    // gravest down. The first that fits adds the one finding and returns, so a config line is
    // reported once per overlay.
    const bool kernelBuild = facts.build == Build::Kernel;
    char taken[160] = "";
    std::size_t used = 0;
    // Appends one line to taken, as "GPIO n (pin p, role)", with a comma before all but the first.
    // A GPIO the board does not use is passed over.
    auto note = [&](unsigned gpio) {
        const HeaderLine* line = boardLine(gpio);
        // SPI0's own lines are SPI0's to give in the overlays that set up SPI0.
        if (line == nullptr ||
            (overlay.spi0ChipSelect == kSetsUpSpi0 && line->use == LineUse::Spi)) {
            return;
        }
        used += static_cast<std::size_t>(
            std::snprintf(taken + used, sizeof taken - used, "%sGPIO %u (pin %u, %s)",
                          used == 0 ? "" : ", ", gpio, line->pin, line->role));
        // snprintf returns the length it wanted, not what fitted. With 150 used and 30 more
        // wanted, used would be 180, past the 160 bytes; held at 159, it keeps the next write
        // inside the buffer and the size left at 1 or more.
        used = std::min(used, sizeof taken - 1);
    };
    for (const PinParameter& pin : overlay.pins) {
        // An unused slot has defaultPin 0, which would pass for GPIO 0, so the name must be tested
        // before the pin.
        if (pin.name.empty()) {
            continue;
        }
        bool given = false;
        const std::string_view value = parameter(parameters, pin.name, given);
        int gpio = pin.defaultPin;
        if (given) {
            // from_chars leaves gpio as it was when the value is not a number, so "cs0_pin=" keeps
            // the default 8 while "cs0_pin=25" gives 25. A negative number is dropped by the test
            // below.
            std::from_chars(value.data(), value.data() + value.size(), gpio);
        }
        if (gpio >= 0) {
            note(static_cast<unsigned>(gpio));
        }
    }
    // SPI1's data and clock lines come on top of the chip selects noted above, as no parameter of
    // these overlays is looked at for them.
    if (overlay.name.starts_with("spi1-")) {
        for (unsigned gpio : kSpi1Lines) {
            note(gpio);
        }
    }
    char check[32];
    std::snprintf(check, sizeof check, "config line %d", lineNumber);
    const char* remedy =
        "remove the line (or give the device pins the board leaves free), then reboot";
    const bool onSpi0 = overlay.spi0ChipSelect != kNoSpi0;
    // The register build needs SPI0 to itself, so any overlay on it is a fault whichever pins it
    // uses. This comes before the test of used so that one finding can name both SPI0 and the
    // lines.
    if (onSpi0 && !kernelBuild) {
        report.add(Verdict::Fault, check, kSpiOffRemedy,
                   "%.*s: %s takes SPI0 from the register build%s%s", length(lineText),
                   lineText.data(), overlay.what, used > 0 ? " and " : "", taken);
        return true;
    }
    if (used > 0) {
        report.add(Verdict::Fault, check, remedy, "%.*s: %s takes %s", length(lineText),
                   lineText.data(), overlay.what, taken);
        return true;
    }
    // Only the kernel build gets here, as the register build has returned for every overlay on
    // SPI0. A second device on chip select 0 stands where spidev must be bound.
    if (overlay.spi0ChipSelect == 0) {
        report.add(Verdict::Fault, check, remedy,
                   "%.*s: %s takes spi0.0, the panel's chip select, from spidev", length(lineText),
                   lineText.data(), overlay.what);
        return true;
    }
    if (overlay.spi0ChipSelect == 1) {
        report.add(Verdict::Warning, check,
                   "none needed while the panel works; remove the line if it does not",
                   "%.*s: %s shares SPI0 on spi0.1 (CE1, which the board leaves unused)",
                   length(lineText), lineText.data(), overlay.what);
        return true;
    }
    // Reached, for example, by spi0-2cs in the kernel build when its chip selects stay on SPI0's
    // own lines: that is the setup the build wants.
    return false;
}

// The kernel build is asked three things in order: does the file turn SPI on, is the spidev node
// there anyway, and if neither, was SPI turned off or never mentioned. For the register build only
// spiOn matters.
void checkSpiSetting(const Facts& facts, const char* path, const ConfigState& state,
                     Report& report) {
    const bool kernelBuild = facts.build == Build::Kernel;
    if (kernelBuild && state.spiOn) {
        report.add(Verdict::Ok, "config.txt", "", "%s: dtparam=spi=on (line %d)", path,
                   state.spiLine);
    } else if (kernelBuild && facts.spidevPresent) {
        report.add(Verdict::Ok, "config.txt", "",
                   "%s has no dtparam=spi=on, but SPI0 is on (an overlay turns it on)", path);
    } else if (kernelBuild) {
        // The second format has no %d; the surplus line number is then ignored, which printf
        // formatting allows.
        report.add(Verdict::Fault, "config.txt",
                   "add the line dtparam=spi=on (or run 'sudo raspi-config nonint do_spi 0'), "
                   "then reboot",
                   state.spiLine > 0 ? "%s: SPI is turned off (line %d)"
                                     : "%s has no dtparam=spi=on: SPI is off",
                   path, state.spiLine);
    } else if (state.spiOn) {
        report.add(Verdict::Fault, "config.txt", kSpiOffRemedy,
                   "%s: dtparam=spi=on (line %d) gives SPI0 to the kernel's driver", path,
                   state.spiLine);
    } else {
        report.add(Verdict::Ok, "config.txt", "", "%s leaves SPI off", path);
    }
}

}  // namespace

// Calls take(number, key, value) for each setting of config.txt that applies, in order.
template <typename Take>
void forEachSetting(std::string_view text, Take take) {
    // Lines before the first section header apply to every board.
    bool sectionOn = true;
    // The count goes up on skipped lines as well, so the numbers reported match those an editor
    // shows.
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            sectionOn = line != "[none]";  // other filters are taken as matching this board
            continue;
        }
        if (sectionOn) {
            // Only the first '=' splits the line: "dtparam=spi=on" gives the key "dtparam" and the
            // value "spi=on", which parameter() splits further.
            const std::size_t equals = line.find('=');
            take(number, line, trim(line.substr(0, equals)),
                 equals == std::string_view::npos ? std::string_view{}
                                                  : trim(line.substr(equals + 1)));
        }
    }
}

void checkConfig(const Facts& facts, Report& report) {
    static TextFile config;
    const char* path = nullptr;
    // The search stops at the first file that can be read, so the older path counts only when the
    // newer one fails.
    for (const char* candidate : kConfigPaths) {
        readText(candidate, config);
        if (config.ok) {
            path = candidate;
            break;
        }
    }
    if (path == nullptr) {
        report.add(Verdict::Warning, "config.txt",
                   "none needed where the other checks pass; on Raspberry Pi OS it is "
                   "/boot/firmware/config.txt",
                   "neither /boot/firmware/config.txt nor /boot/config.txt can be read");
        return;
    }
    ConfigState state;
    forEachSetting(config.text(), [&state](int number, std::string_view, std::string_view key,
                                           std::string_view value) {
        bool given = false;
        const std::string_view spi = key == "dtparam" ? parameter(value, "spi", given) : "";
        if (given) {
            // A bare "dtparam=spi" turns SPI on; any value not listed turns it off. Each later spi
            // line overwrites both fields, so the last one in the file decides.
            state.spiOn = spi.empty() || spi == "on" || spi == "true" || spi == "yes" || spi == "1";
            state.spiLine = number;
        }
    });
    checkSpiSetting(facts, path, state, report);

    bool overlayFound = false;
    forEachSetting(config.text(), [&](int number, std::string_view line, std::string_view key,
                                      std::string_view value) {
        if (key != "dtoverlay") {
            return;
        }
        // "dtoverlay=gpio-fan,gpiopin=18" splits into the name "gpio-fan" and the parameters
        // "gpiopin=18"; without a comma the parameters are empty and the table's defaults apply.
        const std::size_t comma = value.find(',');
        const std::string_view name = trim(value.substr(0, comma));
        const std::string_view parameters =
            comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        for (const KnownOverlay& overlay : kOverlays) {
            if (overlay.name == name &&
                checkOverlay(facts, overlay, parameters, number, line, report)) {
                overlayFound = true;
            }
        }
    });
    // A known overlay that takes nothing of the board's does not set overlayFound, so this line
    // still appears beside it.
    if (!overlayFound) {
        report.add(Verdict::Ok, "overlays", "",
                   "no overlay known to take SPI0 or the board's lines");
    }
}

}  // namespace doctor
