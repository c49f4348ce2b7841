// SPDX-License-Identifier: MIT
#include "board_test.h"

#include <array>
#include <cstdarg>
#include <cstdint>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "board_choice.h"
#include "board_lines.h"

namespace doctor {

namespace {

// RGB565 keeps red in the top 5 bits, green in the middle 6 and blue in the low 5: cyan is 0x07E0
// + 0x001F, magenta 0xF800 + 0x001F.
constexpr Rgb565 CYAN = 0x07FF;
constexpr Rgb565 MAGENTA = 0xF81F;

// The eight colour bars, left to right.
constexpr std::array<Rgb565, 8> kBars = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};

// An area in panel pixels, ends excluded.
struct Area {
    Coord x0, y0, x1, y1;
    Rgb565 colour;
};

constexpr Coord kW = LCD_WIDTH;
constexpr Coord kH = LCD_HEIGHT;
constexpr Coord kArm = 12;  // a corner mark's arms
// The bars stand inside a grey frame, which shows the black one, and leave the edges free.
constexpr Coord kBarWidth = 15;
constexpr auto kBarLeft = static_cast<Coord>((kW - kBarWidth * kBars.size()) / 2);
constexpr auto kBarRight = static_cast<Coord>(kBarLeft + kBarWidth * kBars.size());
constexpr Coord kBarTop = 40;
constexpr Coord kBarBottom = 104;
constexpr Rgb565 GREY = 0x8410;
static_assert(kBarLeft >= 3 && kBarRight <= kW - 3, "one pixel of black between frame and edge");

// One-pixel edges (red top, blue bottom, green left, yellow right) and L-shaped white marks
// two pixels inside each corner, the bottom-right one filled as a square so that a turned or
// mirrored picture shows at once.
constexpr std::array<Area, 13> kFrame = {{
    {0, 0, kW, 1, RED},
    {0, kH - 1, kW, kH, BLUE},
    {0, 1, 1, kH - 1, GREEN},
    {kW - 1, 1, kW, kH - 1, YELLOW},
    {2, 2, 2 + kArm, 4, WHITE},
    {2, 4, 4, 2 + kArm, WHITE},
    {kW - 2 - kArm, 2, kW - 2, 4, WHITE},
    {kW - 4, 4, kW - 2, 2 + kArm, WHITE},
    {2, kH - 4, 2 + kArm, kH - 2, WHITE},
    {2, kH - 2 - kArm, 4, kH - 4, WHITE},
    {kW - 2 - kArm, kH - 4, kW - 2, kH - 2, WHITE},
    {kW - 4, kH - 2 - kArm, kW - 2, kH - 4, WHITE},
    {kW - 10, kH - 10, kW - 6, kH - 6, WHITE},
}};

void drawPattern() {
    LCD_Clear(BLACK);
    for (const Area& area : kFrame) {
        LCD_SetArealColor(area.x0, area.y0, area.x1, area.y1, area.colour);
    }
    LCD_SetArealColor(kBarLeft - 1u, kBarTop - 1u, kBarRight + 1u, kBarBottom + 1u, GREY);
    for (std::size_t i = 0; i < kBars.size(); ++i) {
        const auto x = static_cast<Coord>(kBarLeft + i * kBarWidth);
        LCD_SetArealColor(x, kBarTop, static_cast<Coord>(x + kBarWidth), kBarBottom, kBars[i]);
    }
    // Text shows mirroring; GUI coordinates are one more than the panel's.
    GUI_DisString_EN(47, 9, "TOP", &Font12, BLACK, WHITE);
    GUI_DisString_EN(23, 26, "lcd-doctor", &Font12, BLACK, CYAN);
}

__attribute__((format(printf, 2, 3))) void prompt(const BoardTestSettings& settings,
                                                  const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(settings.prompts, format, args);
    va_end(args);
    // Flushed so that the instruction is out before the wait that follows it, even on a buffered
    // stream.
    std::fflush(settings.prompts);
}

bool runEnded(const BoardTestSettings& settings) {
    return settings.runEnded != nullptr && settings.runEnded();
}

// A press counts once the line has been seen released (1) and then held (0): a line that reads
// 0 all along (no pull-up: the board not seated, a short) is never taken for a press.
struct InputWatch {
    std::array<bool, kHeaderLines.size()> released{};
    std::array<bool, kHeaderLines.size()> seen{};
    std::array<bool, kHeaderLines.size()> asked{};
    std::array<bool, kHeaderLines.size()> waited{};  // asked for, and its whole time passed

    // Reads all inputs at every call, not just the one being asked for, so that a key pressed out
    // of turn counts as well.
    void poll() {
        for (std::size_t i = 0; i < kHeaderLines.size(); ++i) {
            if (kHeaderLines[i].use != LineUse::Input) {
                continue;
            }
            const bool high = DEV_Digital_Read(kHeaderLines[i].gpio) != 0;
            // Both flags stay set once they are set. Readings 1, 0 set released and then seen; 0,
            // 1, 0 give seen at the third reading; 0, 0, 0 set neither.
            seen[i] = seen[i] || (released[i] && !high);
            released[i] = released[i] || high;
        }
    }
};

constexpr const char* kRunAgainRemedy = "run 'lcd-doctor --test' again and let it finish";

void reportKey(const BoardTestSettings& settings, const InputWatch& watch, std::size_t i,
               Report& report) {
    const HeaderLine& line = kHeaderLines[i];
    char check[32];
    std::snprintf(check, sizeof check, "key %s", line.key);
    char remedy[200];
    if (watch.seen[i]) {
        report.add(Verdict::Ok, check, "", "%s (GPIO %u, pin %u): seen", line.role, line.gpio,
                   line.pin);
    } else if (!watch.waited[i]) {
        report.add(Verdict::Fault, check, kRunAgainRemedy,
                   "%s (GPIO %u, pin %u): not tested: the run ended %s", line.role, line.gpio,
                   line.pin, watch.asked[i] ? "while it was awaited" : "before it was asked for");
    } else if (!watch.released[i]) {
        std::snprintf(remedy, sizeof remedy,
                      "check that the board sits on the header, pin %u in place: the board pulls "
                      "GPIO %u up, to 1 while the key is released",
                      line.pin, line.gpio);
        report.add(Verdict::Fault, check, remedy,
                   "%s (GPIO %u, pin %u): read 0 (held) all the time, never released", line.role,
                   line.gpio, line.pin);
    } else {
        std::snprintf(remedy, sizeof remedy,
                      "check the board's contact on header pin %u and that GPIO %u reads 0 "
                      "while the key is held ('gpioget')",
                      line.pin, line.gpio);
        report.add(Verdict::Fault, check, remedy, "%s (GPIO %u, pin %u): not seen within %u s",
                   line.role, line.gpio, line.pin, settings.keyTimeoutMs / 1000);
    }
}

// Asks for each input in turn until the run ends; every input gets its line in the report,
// those not waited for to the end as not tested.
void checkKeys(const BoardTestSettings& settings, Report& report) {
    constexpr uint32_t kPollMs = 10;
    InputWatch watch;
    for (std::size_t i = 0; i < kHeaderLines.size() && !runEnded(settings); ++i) {
        const HeaderLine& line = kHeaderLines[i];
        if (line.use != LineUse::Input) {
            continue;
        }
        watch.asked[i] = true;
        watch.poll();
        if (!watch.seen[i]) {
            prompt(settings, "test: press %s (GPIO %u, pin %u)\n", line.role, line.gpio, line.pin);
        }
        uint32_t waited = 0;
        for (; !watch.seen[i] && waited < settings.keyTimeoutMs && !runEnded(settings);
             waited += kPollMs) {
            DEV_Delay_ms(kPollMs);
            watch.poll();
        }
        watch.waited[i] = waited >= settings.keyTimeoutMs;
    }
    for (std::size_t i = 0; i < kHeaderLines.size(); ++i) {
        if (kHeaderLines[i].use == LineUse::Input) {
            reportKey(settings, watch, i, report);
        }
    }
}

}  // namespace

bool testBoard(const BoardTestSettings& settings, Report& report) {
    // Quietly: the test's own lines are all it prints.
    if (const lcdboard::BoardError error = lcdboard::openBoard(lcdboard::linkedDefaultChoice())) {
        report.add(Verdict::Fault, "start", "mend what it names, then test again",
                   "the board does not start: %s", error.message());
        return false;
    }
    LCD_Init(SCAN_DIR_DFT);
    drawPattern();
    prompt(settings,
           "test: the pattern shows one-pixel edges red at the top, green left, yellow right, "
           "blue at the bottom; white corner marks, the bottom right one with a square; bars "
           "white, yellow, cyan, green, magenta, red, blue, black; TOP reads upright\n");
    DEV_Delay_ms(3000);
    report.add(Verdict::Ok, "pattern", "",
               "drawn: a missing edge means wrong offsets, red and blue swapped the wrong colour "
               "order, mirrored text the wrong scan way");
    if (!runEnded(settings)) {
        prompt(settings, "test: the backlight goes off for a second\n");
        DEV_Digital_Write(PIN_BACKLIGHT, 0);
        DEV_Delay_ms(1000);
        DEV_Digital_Write(PIN_BACKLIGHT, 1);
        DEV_Delay_ms(1000);
    }
    if (runEnded(settings)) {
        report.add(Verdict::Fault, "backlight", kRunAgainRemedy,
                   "not tested: the run ended before the backlight was off and on again");
    } else {
        report.add(Verdict::Ok, "backlight", "",
                   "switched off and on again through GPIO 24 (pin 18): the panel should have "
                   "gone dark for a second");
    }
    checkKeys(settings, report);
    DEV_ModuleExit();
    return true;
}

}  // namespace doctor
