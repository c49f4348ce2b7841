// SPDX-License-Identifier: MIT
// lcd-show: a picture or lines of text on the panel from a shell script, or the panel cleared,
// or the backlight switched. Everything is drawn into a canvas and sent in one flush.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "DEV_Config.h"
#include "LCD_Canvas.h"
#include "LCD_Driver.h"
#include "canvas_image.h"
#include "canvas_text.h"

namespace {

constexpr const char* kUsage =
    "usage: lcd-show [OPTIONS] [IMAGE]\n"
    "  IMAGE               a PNG, JPEG or BMP file, scaled to fit the panel (aspect kept)\n"
    "  --at X,Y            IMAGE at its own size, its top-left corner at X,Y\n"
    "  --text TEXT         text to show (a line each time it is given; \\n also starts one)\n"
    "  --size PIXELS       the text's size in pixels (default 16)\n"
    "  --colour RRGGBB     the text's colour (default ffffff)\n"
    "  --background RRGGBB what the panel is filled with first (default 000000)\n"
    "  --font FILE         a TrueType or OpenType face (default DejaVu Sans)\n"
    "  --clear             fill the panel with the background only\n"
    "  --backlight on|off  switch the backlight\n"
    "  --clock HZ          the SPI clock to ask for (default 15000000)\n";

// What the command line asked for, with the defaults used where an option is absent. The size,
// colours, font and clock defaults are also spelt out in kUsage, so a change here needs one there.
struct Options {
    std::string image;
    // Without a value the picture is scaled to fit; with one it is drawn unscaled at that corner,
    // which may lie outside the panel.
    std::optional<std::pair<int, int>> at;
    std::string text;
    // Kept apart from text, so that giving --text with an empty value still counts as something to
    // show.
    bool hasText = false;
    unsigned size = 16;
    Rgb565 colour = WHITE;
    Rgb565 background = BLACK;
    std::string font = media::kDefaultFace;
    bool clear = false;
    // Three states: on, off, or not mentioned, in which case nothing beyond LCD_Init touches the
    // backlight.
    std::optional<bool> backlight;
    uint32_t clockHz = 15'000'000;  // within the controller's rated 66 ns write cycle
};

int usageError(const std::string& why) {
    std::fprintf(stderr, "lcd-show: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Accepts the text only if strtol consumes all of it: "12x" stops early and fails, and an overflow
// shows in errno, which is why that is cleared first. The value is written even on failure, so
// callers must look at the result before using it.
bool parseNumber(std::string_view text, long low, long high, long& value) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    return !copy.empty() && end == copy.c_str() + copy.size() && errno == 0 && value >= low &&
           value <= high;
}

bool parseColour(std::string_view text, Rgb565& colour) {
    // The digits are checked first because strtoul alone would let through a sign, leading spaces
    // or a 0x prefix.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != text.npos) {
        return false;
    }
    const auto rgb = std::strtoul(std::string(text).c_str(), nullptr, 16);
    // Each shift moves the top bits of one channel into its place, and the mask drops the rest:
    // ff8000 gives 0xF800 for red, 0x0400 for green and 0 for blue, together 0xFC00.
    colour = static_cast<Rgb565>((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x07E0) | (rgb >> 3 & 0x1F));
    return true;
}

// The options, or the exit status of a usage error (or of --help) in status.
std::optional<Options> parse(int argc, char** argv, int& status) {
    Options options;
    status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Moves i on to the value, so the loop does not read it again as an argument. The value is
        // taken as it stands, even when it starts with a dash, which lets --at take a negative X.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                status = usageError(std::string(arg) + " needs a value");
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        long number = 0;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return std::nullopt;
        } else if (arg == "--clear") {
            options.clear = true;
        } else if (arg == "--text" || arg == "--font" || arg == "--at" || arg == "--size" ||
                   arg == "--colour" || arg == "--background" || arg == "--backlight" ||
                   arg == "--clock") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const std::string_view v = *given;
            bool good = true;
            if (arg == "--text") {
                // The separator goes in front of every text but the first, so "a" and then "b"
                // give "a\nb" with no line break at the end.
                options.text += (options.hasText ? "\n" : "") + std::string(v);
                options.hasText = true;
            } else if (arg == "--font") {
                options.font = v;
            } else if (arg == "--at") {
                const std::size_t comma = v.find(',');
                long x = 0;
                long y = 0;
                good = comma != v.npos && parseNumber(v.substr(0, comma), -32768, 32767, x) &&
                       parseNumber(v.substr(comma + 1), -32768, 32767, y);
                // Stored before the check below; a bad value does no harm, as parse then returns
                // without the options.
                options.at = std::pair{static_cast<int>(x), static_cast<int>(y)};
            } else if (arg == "--size") {
                good = parseNumber(v, 1, 1000, number);
                options.size = static_cast<unsigned>(number);
            } else if (arg == "--colour") {
                good = parseColour(v, options.colour);
            } else if (arg == "--background") {
                good = parseColour(v, options.background);
            } else if (arg == "--backlight") {
                good = v == "on" || v == "off";
                options.backlight = v == "on";
            } else {
                good = parseNumber(v, 1, 1'000'000'000, number);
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
            // A lone "-" also ends up here and is taken as a file name, not as an option.
            options.image = arg;
        }
    }
    // Checked only after the loop, since --at may come before the IMAGE it places.
    if (options.at && options.image.empty()) {
        status = usageError("--at places an IMAGE, and none is given");
        return std::nullopt;
    }
    const bool draws = !options.image.empty() || options.hasText || options.clear;
    if (!draws && !options.backlight) {
        status = usageError("nothing to show: give IMAGE, --text, --clear or --backlight");
        return std::nullopt;
    }
    return options;
}

// The panel's pixels, in static storage: the system's own layers take nothing from the heap.
Canvas screen;

}  // namespace

// The device layer says how its start went on standard output, as the demonstration must. A
// command for shell scripts keeps its standard output empty: the start's lines are caught in a
// pipe and passed to standard error when the start fails, dropped when it succeeds.
int startTheBoardQuietly() {
    // Empties the buffer first, so that earlier output reaches the real standard output and not
    // the pipe.
    std::fflush(stdout);
    int caught[2];
    const int saved = ::dup(STDOUT_FILENO);
    // Nobody reads the pipe until the start is over, so a blocking write to a full one would hang
    // the program; non-blocking, the excess is lost instead.
    if (saved < 0 || ::pipe2(caught, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (saved >= 0) {
            ::close(saved);
        }
        return DEV_ModuleInit();  // cannot catch them: the lines go where they always go
    }
    ::dup2(caught[1], STDOUT_FILENO);
    ::close(caught[1]);
    const int status = DEV_ModuleInit();
    // The lines may still sit in the stdio buffer, so they are pushed into the pipe before
    // standard output is put back; later they would come out on the real one.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    char said[4096];
    ssize_t length = 0;
    // Restoring standard output closed this process's last write end, so the loop ends once the
    // pipe is drained.
    while ((length = ::read(caught[0], said, sizeof said)) > 0) {
        if (status != 0) {
            std::fwrite(said, 1, static_cast<std::size_t>(length), stderr);
        }
    }
    ::close(caught[0]);
    return status;
}

// Exit status 0 means done, 1 that a file, the font or the board failed, and 2 a usage error.
int main(int argc, char** argv) {
    int status = 0;
    const std::optional<Options> options = parse(argc, argv, status);
    if (!options) {
        return status;
    }
    // Everything that can fail is read before the board is touched.
    media::Picture picture;
    if (!options->image.empty()) {
        if (const std::string error = media::readPicture(options->image, picture); !error.empty()) {
            std::fprintf(stderr, "lcd-show: %s\n", error.c_str());
            return 1;
        }
    }
    std::optional<media::CanvasFont> font;
    if (options->hasText) {
        font.emplace(options->font);
        if (!font->ok()) {
            std::fprintf(stderr, "lcd-show: %s\n", font->error().c_str());
            return 1;
        }
    }
    if (startTheBoardQuietly() != 0) {
        return 1;  // the device layer has said why, on standard error
    }
    // A run with only --backlight skips the whole block, so the panel is not reset and no new
    // picture is sent.
    const bool draws = !options->image.empty() || options->hasText || options->clear;
    if (draws) {
        LCD_Init(SCAN_DIR_DFT);
        // Comes after LCD_Init, so the initialisation commands still go out at the clock set
        // before; the requested one serves the flush.
        DEV_SPI_SetClockHz(options->clockHz);
        // The order matters: the fill overwrites everything, the picture goes on top of it, and
        // the text is blended over both.
        screen.fill(options->background);
        if (!options->image.empty()) {
            if (options->at) {
                media::drawActual(screen, picture, options->at->first, options->at->second);
            } else {
                media::drawFitted(screen, picture);
            }
        }
        if (font) {
            font->draw(screen, 2, 2, options->text, options->size, options->colour);
        }
        GUI_Flush(screen);
    }
    // Must follow LCD_Init, which switches the backlight on and would undo an "off" set earlier.
    if (options->backlight) {
        DEV_Digital_Write(PIN_BACKLIGHT, *options->backlight ? 1 : 0);
    }
    DEV_ModuleExit();
    return 0;
}
