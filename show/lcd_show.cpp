// SPDX-License-Identifier: MIT
// lcd-show: a picture or lines of text on the panel from a shell script, or the panel cleared,
// or the backlight switched. Everything is drawn into a canvas and sent in one flush.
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
#include "board_choice.h"
#include "canvas_image.h"
#include "canvas_text.h"
#include "show_options.h"

namespace {

// The panel's pixels, in static storage: the system's own layers take nothing from the heap.
Canvas screen;

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    const std::optional<show::Options> options = show::parseOptions(argc, argv, status);
    if (!options) {
        return status;
    }
    // Everything that can fail is read before the board is touched.
    media::Picture picture;
    if (!options->image.empty()) {
        const media::ReadFor readFor = options->at ? media::ReadFor{} : media::kFittedToCanvas;
        if (const std::string error = media::readPicture(options->image, picture, readFor);
            !error.empty()) {
            std::fprintf(stderr, "lcd-show: %s\n", error.c_str());
            return 1;
        }
        if (!picture.warning.empty()) {  // decoded as far as it goes, and shown
            std::fprintf(stderr, "lcd-show: warning: %s: %s\n", options->image.c_str(),
                         picture.warning.c_str());
        }
    }
    std::optional<media::CanvasFont> font;
    // The text from the top-left corner, 2 pixels in; wrapped and aligned across the width
    // between those margins.
    const media::TextBox box{.x = 2,
                             .y = 2,
                             .width = Canvas::kWidth - 4,
                             .wrap = options->wrap,
                             .align = options->align};
    if (options->hasText) {
        font.emplace(options->font);
        const media::TextResult laidOut =
            font->ok() ? font->measure(box, options->text, options->size) : media::TextResult{};
        if (!font->ok() || !laidOut.error.empty()) {
            std::fprintf(stderr, "lcd-show: %s\n",
                         (font->ok() ? laidOut.error : font->error()).c_str());
            return 1;
        }
        if (laidOut.pixelSize != options->size) {
            std::fprintf(stderr, "lcd-show: warning: %s has no size %u: drawn at its size %u\n",
                         options->font.c_str(), options->size, laidOut.pixelSize);
        }
        if (laidOut.cut) {
            std::fprintf(stderr,
                         "lcd-show: warning: the text does not fit on the panel and is cut%s\n",
                         options->wrap ? "" : " (--wrap breaks it into lines)");
        }
    }
    // The board starts quietly: a command for shell scripts keeps its standard output empty.
    if (const lcdboard::BoardError error = lcdboard::openBoard(options->board)) {
        std::fprintf(stderr, "lcd-show: %s\n", error.message());
        return 1;
    }
    if (options->panelOn) {  // the panel as it is otherwise: no reset, no scan way
        *options->panelOn ? LCD_Wake() : LCD_Sleep();
    }
    const bool draws = !options->image.empty() || options->hasText || options->clear;
    if (draws) {
        LCD_Init(SCAN_DIR_DFT);
        screen.setRotation(options->rotation);
        if (const uint32_t set = DEV_SPI_SetClockHz(options->clockHz); set > options->clockHz) {
            std::fprintf(stderr, "lcd-show: warning: the slowest SPI clock here is %u Hz: set\n",
                         static_cast<unsigned>(set));
        }
        screen.fill(options->background);
        if (!options->image.empty()) {
            if (options->at) {
                media::drawActual(screen, picture, options->at->first, options->at->second);
            } else {
                media::drawFitted(screen, picture);
            }
        }
        if (font) {
            font->draw(screen, box, options->text, options->size, options->colour);
        }
        GUI_Flush(screen);
    }
    if (options->backlight) {
        DEV_Digital_Write(PIN_BACKLIGHT, *options->backlight ? 1 : 0);
    }
    lcdboard::closeBoard();
    return 0;
}
