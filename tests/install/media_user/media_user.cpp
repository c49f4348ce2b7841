// SPDX-License-Identifier: MIT
// Draws a UTF-8 line with the default face into a canvas and flushes it to the panel; with a
// picture's path, draws that fitted first. Says how many pixels the text covered.
#include <cstdio>
#include <string>

#include <lcdboard/DEV_Config.h>
#include <lcdboard/LCD_Canvas.h>
#include <lcdboard/LCD_Driver.h>
#include <lcdboard/board_choice.h>
#include <lcdboard/canvas_image.h>
#include <lcdboard/canvas_text.h>

int main(int argc, char** argv) {
    if (const lcdboard::BoardError error = lcdboard::openBoard(lcdboard::BoardChoice::Auto)) {
        std::fprintf(stderr, "media_user: %s\n", error.message());
        return 1;
    }
    LCD_Init(SCAN_DIR_DFT);
    Canvas canvas(WHITE);
    if (argc > 1) {
        media::Picture picture;
        const std::string error = media::readPicture(argv[1], picture);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        media::drawFitted(canvas, picture);
    }
    media::CanvasFont font;
    if (!font.ok()) {
        std::fprintf(stderr, "%s\n", font.error().c_str());
        return 1;
    }
    const int width = font.draw(canvas, 4, 50, "Grüße, Ωμέγα", 16, BLACK);
    GUI_Flush(canvas);
    std::printf("text %d pixels wide\n", width);
    lcdboard::closeBoard();
    return 0;
}
