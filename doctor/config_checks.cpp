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

// The sections of config.txt that filter by model, and the boards each applies to, by the start
// of the device tree's model name.
struct ModelFilter {
    std::string_view section;
    std::string_view models[3];
};
constexpr ModelFilter kModelFilters[] = {
    {"[pi1]", {"Raspberry Pi Model ", "Raspberry Pi Compute Module Rev"}},
    {"[pi2]", {"Raspberry Pi 2 "}},
    {"[pi3]", {"Raspberry Pi 3 ", "Raspberry Pi Compute Module 3"}},
    {"[pi3+]", {"Raspberry Pi 3 Model A Plus", "Raspberry Pi 3 Model B Plus"}},
    {"[pi4]", {"Raspberry Pi 4 ", "Raspberry Pi 400 ", "Raspberry Pi Compute Module 4"}},
    {"[pi400]", {"Raspberry Pi 400 "}},
    {"[cm4]", {"Raspberry Pi Compute Module 4 "}},
    {"[cm4s]", {"Raspberry Pi Compute Module 4S"}},
    {"[pi5]", {"Raspberry Pi 5 ", "Raspberry Pi 500", "Raspberry Pi Compute Module 5"}},
    {"[pi500]", {"Raspberry Pi 500"}},
    {"[cm5]", {"Raspberry Pi Compute Module 5"}},
    {"[pi0]", {"Raspberry Pi Zero"}},
    {"[pi0w]", {"Raspberry Pi Zero W", "Raspberry Pi Zero 2 W"}},
    {"[pi02]", {"Raspberry Pi Zero 2 W"}},
};

// The panel's chip select, which the overlays that set up SPI0 may move (cs0_pin).
constexpr int kPanelChipSelect = 8;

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

// A switch's value as the firmware reads it: none given, y, yes, on, true, or a number other than
// 0, is on.
bool switchedOn(std::string_view value) {
    if (value.empty() || value == "y" || value == "yes" || value == "on" || value == "true") {
        return true;
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc{} && end == value.data() + value.size() && number != 0;
}

struct ConfigState {
    int spiLine = 0;                // the line of the last spi parameter, 0 for none
    std::string_view spiText = "";  // that line
    bool spiOn = false;
    int spiOverlayLine = 0;  // the first overlay that turns SPI0 on, 0 for none
    std::string_view spiOverlay = "";
};

// A known overlay's line: its fault or warning for the build, added to the report; false when
// it takes nothing of the board's.
bool checkOverlay(const Facts& facts, const KnownOverlay& overlay, std::string_view parameters,
                  int lineNumber, std::string_view lineText, Report& report) {
    const bool kernelBuild = facts.build == Build::Kernel;
    char taken[160] = "";
    std::size_t used = 0;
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
        used = std::min(used, sizeof taken - 1);
    };
    for (const PinParameter& pin : overlay.pins) {
        if (pin.name.empty()) {
            continue;
        }
        bool given = false;
        const std::string_view value = parameter(parameters, pin.name, given);
        int gpio = pin.defaultPin;
        if (given) {
            std::from_chars(value.data(), value.data() + value.size(), gpio);
        }
        if (gpio >= 0) {
            note(static_cast<unsigned>(gpio));
        }
    }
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
    if (onSpi0 && !kernelBuild) {
        report.add(Verdict::Fault, check, "remove the line, then reboot",
                   "%.*s: %s takes SPI0 from the register build%s%s", length(lineText),
                   lineText.data(), overlay.what, used > 0 ? " and " : "", taken);
        return true;
    }
    bool chipSelectGiven = false;
    const std::string_view chipSelect = parameter(parameters, "cs0_pin", chipSelectGiven);
    int movedTo = kPanelChipSelect;
    if (overlay.spi0ChipSelect == kSetsUpSpi0 && chipSelectGiven) {
        std::from_chars(chipSelect.data(), chipSelect.data() + chipSelect.size(), movedTo);
    }
    if (movedTo != kPanelChipSelect) {
        report.add(Verdict::Fault, check, "leave cs0_pin out (GPIO 8, pin 24), then reboot",
                   "%.*s: %s moves CE0, the panel's chip select, from GPIO 8 to GPIO %.*s%s%s",
                   length(lineText), lineText.data(), overlay.what, length(chipSelect),
                   chipSelect.data(), used > 0 ? ", and takes " : "", taken);
        return true;
    }
    if (used > 0) {
        report.add(Verdict::Fault, check, remedy, "%.*s: %s takes %s", length(lineText),
                   lineText.data(), overlay.what, taken);
        return true;
    }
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
    return false;
}

void checkSpiSetting(const Facts& facts, const char* path, const ConfigState& state,
                     Report& report) {
    const bool kernelBuild = facts.build == Build::Kernel;
    const int overlayLength = length(state.spiOverlay);
    const char* keepOnRemedy =
        "add the line dtparam=spi=on (or run 'sudo raspi-config nonint do_spi 0'), then reboot";
    if (kernelBuild && state.spiOn) {
        report.add(Verdict::Ok, "config.txt", "", "%s: %.*s (line %d)", path, length(state.spiText),
                   state.spiText.data(), state.spiLine);
    } else if (kernelBuild && state.spiOverlayLine > 0) {
        report.add(Verdict::Ok, "config.txt", "",
                   "%s has no dtparam=spi=on, but dtoverlay=%.*s (line %d) turns SPI0 on", path,
                   overlayLength, state.spiOverlay.data(), state.spiOverlayLine);
    } else if (kernelBuild && facts.spidevPresent) {
        report.add(Verdict::Warning, "config.txt", keepOnRemedy,
                   state.spiLine > 0
                       ? "%s: SPI is turned off (line %d), and no overlay known to turn SPI0 on "
                         "is there: SPI0 is on now, but will be off after a reboot"
                       : "%s has no dtparam=spi=on, and no overlay known to turn SPI0 on: SPI0 is "
                         "on now, but will be off after a reboot",
                   path, state.spiLine);
    } else if (kernelBuild) {
        report.add(Verdict::Fault, "config.txt", keepOnRemedy,
                   state.spiLine > 0 ? "%s: SPI is turned off (line %d)"
                                     : "%s has no dtparam=spi=on: SPI is off",
                   path, state.spiLine);
    } else if (state.spiOn) {
        report.add(Verdict::Fault, "config.txt", kSpiOffRemedy,
                   "%s: %.*s (line %d) gives SPI0 to the kernel's driver", path,
                   length(state.spiText), state.spiText.data(), state.spiLine);
    } else if (state.spiOverlayLine == 0) {  // an overlay on SPI0 has a fault of its own
        report.add(Verdict::Ok, "config.txt", "", "%s leaves SPI off", path);
    }
}

// Whether the settings after a section line apply to this board (model, empty when unknown),
// given whether those before it did by model. A filter of another kind (HDMI, EDID, GPIO,
// serial number, ...) is taken as matching and leaves the model's filter as it was.
bool modelSection(std::string_view section, std::string_view model, bool before) {
    section = section.substr(0, section.find(']') + 1);
    if (section == "[all]") {
        return true;
    }
    if (section == "[none]") {
        return false;
    }
    for (const ModelFilter& filter : kModelFilters) {
        if (filter.section == section) {
            return model.empty() ||
                   std::any_of(std::begin(filter.models), std::end(filter.models),
                               [model](std::string_view start) {
                                   return !start.empty() && model.starts_with(start);
                               });
        }
    }
    return before;
}

// Calls take(number, line, key, value) for each setting of config.txt that applies to the
// board, in order.
template <typename Take>
void forEachSetting(std::string_view text, std::string_view model, Take take) {
    bool sectionOn = true;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            sectionOn = modelSection(line, model, sectionOn);
            continue;
        }
        if (sectionOn) {
            const std::size_t equals = line.find('=');
            take(number, line, trim(line.substr(0, equals)),
                 equals == std::string_view::npos ? std::string_view{}
                                                  : trim(line.substr(equals + 1)));
        }
    }
}

// The name of a dtoverlay line's overlay and its parameters.
struct OverlayLine {
    std::string_view name;
    std::string_view parameters;
};
OverlayLine overlayLine(std::string_view value) {
    const std::size_t comma = value.find(',');
    return {trim(value.substr(0, comma)),
            comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1)};
}

// Text gathered from several lines into a fixed buffer; what does not fit is left out.
template <std::size_t kSize>
class Gathered {
  public:
    void set(std::string_view text) {
        length_ = 0;
        append("", text);
    }
    void append(std::string_view separator, std::string_view text) {
        if (length_ + separator.size() + text.size() <= kSize) {
            length_ += separator.copy(bytes_ + length_, separator.size());
            length_ += text.copy(bytes_ + length_, text.size());
        }
    }
    std::string_view text() const { return {bytes_, length_}; }

  private:
    char bytes_[kSize];
    std::size_t length_ = 0;
};

// A dtoverlay line and its parameters: those on its line, then those of the dtparam lines after
// it that the overlay has, which the firmware gives to the overlay until the next dtoverlay line
// (the others go to the base device tree).
struct OverlayScope {
    const KnownOverlay* overlay = nullptr;  // nullptr: none, or one the checks do not know
    int number = 0;
    Gathered<1024> parameters;
    Gathered<256> shown;  // the lines that gave it parameters, for the finding

    // Takes the overlay's parameters of a dtparam line's list; false when it has none of them.
    bool take(std::string_view list) {
        bool taken = false;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view item = trim(list.substr(0, comma));
            const std::string_view name = trim(item.substr(0, item.find('=')));
            for (const PinParameter& pin : overlay->pins) {
                if (!pin.name.empty() && pin.name == name) {
                    parameters.append(",", item);
                    taken = true;
                }
            }
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
        return taken;
    }
};

const KnownOverlay* knownOverlay(std::string_view name) {
    for (const KnownOverlay& overlay : kOverlays) {
        if (overlay.name == name) {
            return &overlay;
        }
    }
    return nullptr;
}

}  // namespace

void checkConfig(const Facts& facts, Report& report) {
    static TextFile config;
    const char* path = nullptr;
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
    forEachSetting(
        config.text(), facts.model,
        [&state](int number, std::string_view line, std::string_view key, std::string_view value) {
            bool given = false;
            const std::string_view spi = key == "dtparam" ? parameter(value, "spi", given) : "";
            if (given) {
                state.spiOn = switchedOn(spi);
                state.spiLine = number;
                state.spiText = line;
            }
            const KnownOverlay* overlay =
                key == "dtoverlay" ? knownOverlay(overlayLine(value).name) : nullptr;
            if (overlay != nullptr && overlay->spi0ChipSelect != kNoSpi0 &&
                state.spiOverlayLine == 0) {
                state.spiOverlayLine = number;
                state.spiOverlay = overlay->name;
            }
        });
    checkSpiSetting(facts, path, state, report);

    bool overlayFound = false;
    OverlayScope scope;
    const auto check = [&] {
        if (scope.overlay != nullptr && checkOverlay(facts, *scope.overlay, scope.parameters.text(),
                                                     scope.number, scope.shown.text(), report)) {
            overlayFound = true;
        }
        scope.overlay = nullptr;
    };
    forEachSetting(
        config.text(), facts.model,
        [&](int number, std::string_view line, std::string_view key, std::string_view value) {
            if (key == "dtoverlay") {
                check();
                const OverlayLine found = overlayLine(value);
                scope.overlay = knownOverlay(found.name);
                scope.number = number;
                scope.parameters.set(found.parameters);
                scope.shown.set(line);
            } else if (key == "dtparam" && scope.overlay != nullptr && scope.take(value)) {
                scope.shown.append("; ", line);
            }
        });
    check();
    if (!overlayFound) {
        report.add(Verdict::Ok, "overlays", "",
                   "no overlay known to take SPI0 or the board's lines");
    }
}

}  // namespace doctor
