// SPDX-License-Identifier: MIT
#include "show_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "colours.h"

namespace show {

namespace {

// Reads the arguments of one call into an Options in two stages: a loop stores what each argument
// gives, then checks after the loop refuse combinations, which can be judged only at the end
// because options may come in any order. The first error ends the parse through usageError. An
// Options is handed out only when every check has passed, so a field filled from a refused value
// never reaches the caller. The limits and defaults in kUsage are typed out as text, so a change
// to them in show_options.h needs the same change here.
constexpr const char* kUsage =
    "usage: lcd-show [OPTIONS] [IMAGE]\n"
    "  IMAGE               a PNG, JPEG or BMP file, scaled to fit the panel (aspect kept)\n"
    "  --at X,Y            IMAGE at its own size, its top-left corner at X,Y\n"
    "  --text TEXT         text to show (a line each time it is given; \\n also starts one)\n"
    "  --size PIXELS       the text's size in pixels, 1 to 1000 (default 16)\n"
    "  --wrap              break the text into lines that fit the panel's width\n"
    "  --align left|centre|right  each line's place across the panel (default left)\n"
    "  --colour RRGGBB     the text's colour (default ffffff)\n"
    "  --background RRGGBB what the panel is filled with first (default 000000)\n"
    "  --font FILE         a TrueType, OpenType, BDF or PCF face (default DejaVu Sans)\n"
    "  --clear             fill the panel with the background only (no IMAGE, no --text)\n"
    "  --backlight on|off  switch the backlight\n"
    "  --rotate 0|90|180|270  turn what is shown clockwise on the glass by so many degrees\n"
    "  --off               the panel dark for the night: display off, asleep, backlight off\n"
    "  --on                the panel back from --off, with the picture it held\n"
    "  --clock HZ          the SPI clock to ask for, 3814 to 1000000000 (default 15000000)\n"
    "  --board auto|kernel|register|sim\n"
    "                      the way to the board (default auto: the kernel's drivers where SPI\n"
    "                      is on or on a Pi 5, the SoC's registers as root on a Pi 1 to 4 with\n"
    "                      SPI off, the simulated board on a machine that is no Pi)\n";

// Returns the exit status for a call that was not understood, so that a caller prints the reason
// and sets status in one statement.
int usageError(const std::string& why) {
    std::fprintf(stderr, "lcd-show: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// True only when the whole text is one decimal number from low to high. The end pointer refuses
// trailing characters ("12x" stops at the x), the test for empty text is needed because strtol
// gives 0 for it with end at the start, and errno catches a number too large for long. value is
// written even on failure, so callers must look at the result before they rely on it.
bool parseNumber(std::string_view text, long low, long high, long& value) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    return !copy.empty() && end == copy.c_str() + copy.size() && errno == 0 && value >= low &&
           value <= high;
}

// Takes exactly six hex digits and leaves colour alone otherwise. The digits are checked first
// because strtoul would also accept a sign, leading spaces or "0x".
bool parseColour(std::string_view text, Rgb565& colour) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != text.npos) {
        return false;
    }
    // "ff8000" becomes 0xff8000; the casts keep the low eight bits of each shift, giving red 0xff,
    // green 0x80 and blue 0x00.
    const auto rgb = std::strtoul(std::string(text).c_str(), nullptr, 16);
    colour = colours::toRgb565(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb));
    return true;
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv, int& status) {
    Options options;
    status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves the loop's own index past it: in
        // "--size 24 a.png" the loop goes on at a.png. The value is not looked at here, so one
        // that starts with a dash, as in "--at -5,10", is not mistaken for an option.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                status = usageError(std::string(arg) + " needs a value");
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        long number = 0;
        // Ends the parse at once with status still 0: arguments after it are not read, while an
        // error in an earlier one has already ended the call.
        if (arg == "--help") {
            // The text asked for is this call's output: not written, the call failed.
            if (std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0) {
                std::fprintf(stderr, "lcd-show: cannot write the usage to standard output: %s\n",
                             std::strerror(errno));
                status = 1;
            }
            return std::nullopt;
        } else if (arg == "--clear") {
            options.clear = true;
        } else if (arg == "--wrap") {
            options.wrap = true;
        } else if (arg == "--off" || arg == "--on") {
            // Tests whether either switch was given before, not which one, so "--off --off" is
            // refused as well as "--off --on".
            if (options.panelOn) {
                status =
                    usageError("--off and --on switch the panel alone: not with anything else");
                return std::nullopt;
            }
            options.panelOn = arg == "--on";
        } else if (arg == "--rotate") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const std::string_view v = *given;
            // AsScanWay stands for an unknown value here and, as the field's default, for no
            // --rotate at all in the checks after the loop. "--rotate 0" gives Deg0 and therefore
            // counts as given.
            options.rotation = v == "0"     ? Rotation::Deg0
                               : v == "90"  ? Rotation::Deg90
                               : v == "180" ? Rotation::Deg180
                               : v == "270" ? Rotation::Deg270
                                            : Rotation::AsScanWay;
            if (options.rotation == Rotation::AsScanWay) {
                status = usageError("\"" + std::string(v) + "\" is no value for --rotate");
                return std::nullopt;
            }
        } else if (arg == "--text" || arg == "--font" || arg == "--at" || arg == "--size" ||
                   arg == "--colour" || arg == "--background" || arg == "--backlight" ||
                   arg == "--clock" || arg == "--align" || arg == "--board") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const std::string_view v = *given;
            bool good = true;
            if (arg == "--text") {
                // Each further --text starts a new line: "a", "" and "b" give "a\n\nb". hasText is
                // kept apart from the string because --text with an empty value still counts as
                // text.
                options.text += (options.hasText ? "\n" : "") + std::string(v);
                options.hasText = true;
            } else if (arg == "--font") {
                options.font = v;
            } else if (arg == "--at") {
                const std::size_t comma = v.find(',');
                long x = 0;
                long y = 0;
                // Split at the first comma, so "10,20,5" fails on "20,5" and "10," on its empty
                // second half. Negative positions are allowed, which puts the corner left of or
                // above the panel.
                good = comma != v.npos && parseNumber(v.substr(0, comma), -32768, 32767, x) &&
                       parseNumber(v.substr(comma + 1), -32768, 32767, y);
                options.at = std::pair{static_cast<int>(x), static_cast<int>(y)};
            } else if (arg == "--size") {
                good = parseNumber(v, kSmallestSize, kLargestSize, number);
                options.size = static_cast<unsigned>(number);
            } else if (arg == "--colour") {
                good = parseColour(v, options.colour);
            } else if (arg == "--background") {
                good = parseColour(v, options.background);
            } else if (arg == "--board") {
                good = lcdboard::parseBoardChoice(v, options.board);
            } else if (arg == "--backlight") {
                good = v == "on" || v == "off";
                // Holds a value for "off" too; an empty optional means the backlight is not to be
                // touched.
                options.backlight = v == "on";
            } else if (arg == "--align") {
                good = v == "left" || v == "centre" || v == "center" || v == "right";
                // Centre is what remains after left and right, for both spellings; a wrong word
                // also lands here but is refused through good.
                options.align = v == "left"    ? media::Align::Left
                                : v == "right" ? media::Align::Right
                                               : media::Align::Centre;
            } else {
                // What is left is --clock. A name added to the list of options with values needs
                // its own branch above, or its value would be read as a clock rate. The upper
                // limit of 1000000000 fits both a 32-bit long and uint32_t.
                good = parseNumber(v, kSlowestClockHz, kFastestClockHz, number);
                options.clockHz = static_cast<uint32_t>(number);
            }
            if (!good) {
                status =
                    usageError("\"" + std::string(v) + "\" is no value for " + std::string(arg));
                return std::nullopt;
            }
        } else if (arg.starts_with("-") && arg != "-") {
            status = usageError("unknown option " + std::string(arg));
            return std::nullopt;
        } else if (!options.image.empty()) {
            status = usageError("one IMAGE at a time");
            return std::nullopt;
        } else {
            // A lone "-" comes here as a file name. An empty argument leaves image empty and so
            // counts as no IMAGE.
            options.image = arg;
        }
    }
    if (options.at && options.image.empty()) {
        status = usageError("--at places an IMAGE, and none is given");
        return std::nullopt;
    }
    if (options.clear && (!options.image.empty() || options.hasText)) {
        status = usageError("--clear shows the background alone: not with IMAGE or --text");
        return std::nullopt;
    }
    if ((options.wrap || options.align != media::Align::Left) && !options.hasText) {
        status = usageError("--wrap and --align place --text, and none is given");
        return std::nullopt;
    }
    // Also decides whether --rotate has anything to turn and whether the call shows anything;
    // lcd-show uses the same condition before it initialises the panel.
    const bool draws = !options.image.empty() || options.hasText || options.clear;
    // Comes before the --rotate check below, so "--off --rotate 90" is told about --off rather
    // than asked for a picture.
    if (options.panelOn &&
        (draws || options.backlight || options.rotation != Rotation::AsScanWay)) {
        status = usageError("--off and --on switch the panel alone: not with anything else");
        return std::nullopt;
    }
    if (options.rotation != Rotation::AsScanWay && !draws) {
        status = usageError("--rotate turns what is shown: give IMAGE, --text or --clear");
        return std::nullopt;
    }
    // Settings such as --size or --clock do not count as something to do, so a call with these
    // alone ends here, as does one without arguments.
    if (!draws && !options.backlight && !options.panelOn) {
        status =
            usageError("nothing to show: give IMAGE, --text, --clear, --backlight, --off or --on");
        return std::nullopt;
    }
    return options;
}

}  // namespace show
