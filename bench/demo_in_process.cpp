// SPDX-License-Identifier: MIT
#include "demo_in_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "DEV_Config.h"
#include "KEY_APP.h"
#include "LCD_BMP.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "board.h"
#include "board_choice.h"

namespace benchsupport {

namespace fs = std::filesystem;

namespace {

// Thrown by the end handler to leave the endless key loop in runDefaultDemo; it needs no fields,
// since its type alone says the run is over.
struct RunEnded {};

}  // namespace

std::string enterSourceFolder() {
    const fs::path source = LCD_SOURCE_DIR;
    // Checked before the folder changes, so a failure leaves the working folder as it was.
    if (!fs::is_regular_file(source / BMP_PICTURE_PATH)) {
        return "no pic/time.bmp in the source folder " + source.string();
    }
    fs::current_path(source);
    return {};
}

void bringUpQuietly(const std::function<void()>& beforeStart) {
    boardsim::reset();
    boardsim::Settings settings;
    settings.out.clear();
    settings.keys.clear();
    boardsim::configure(settings);
    boardsim::setLogging(false);
    // The default argument is an empty function, and calling that would throw
    // std::bad_function_call.
    if (beforeStart) {
        beforeStart();
    }
    if (lcdboard::openBoard(lcdboard::linkedDefaultChoice())) {
        std::abort();
    }
    LCD_Init(SCAN_DIR_DFT);
}

bool runDefaultDemo(const std::function<void(std::size_t)>& mark) {
    boardsim::reset();
    boardsim::Settings settings;  // the default key script and run end
    settings.out.clear();
    boardsim::configure(settings);
    boardsim::setLogging(false);
    boardsim::setEndHandler([](int) { throw RunEnded{}; });

    mark(0);
    if (lcdboard::openBoard(lcdboard::linkedDefaultChoice())) {
        return false;
    }
    LCD_Init(SCAN_DIR_DFT);
    mark(1);
    GUI_Show();
    DEV_Delay_ms(1000);
    mark(2);
    LCD_ShowBmp();
    DEV_Delay_ms(1000);
    mark(3);
    // KEY_Listen would draw the map and poll without returning, leaving no point between the two
    // for mark(4).
    Draw_Init();
    mark(4);
    try {
        for (;;) {
            KEY_Scan();
        }
    } catch (const RunEnded&) {
    }
    // Reached only through the exception; stage i spans mark(i) to mark(i + 1), so five stages
    // need six marks.
    mark(5);
    return true;
}

}  // namespace benchsupport
