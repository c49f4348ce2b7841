// SPDX-License-Identifier: MIT
#include "KEY_APP.h"

namespace {

void drawOutline(const KeyBox& box) {
    GUI_DrawRectangle(box.xStart, box.yStart, box.xEnd, box.yEnd, RED, DRAW_EMPTY, DOT_PIXEL_1X1);
    GUI_DisString_EN(box.labelX, box.labelY, box.label, box.font, WHITE, BLUE);
}

void fill(const KeyBox& box, Rgb565 colour) {
    GUI_DrawRectangle(box.xStart, box.yStart, box.xEnd, box.yEnd, colour, DRAW_FULL, DOT_PIXEL_1X1);
}

}  // namespace

void Draw_Init() {
    LCD_Clear(WHITE);
    for (const KeyBox& box : KEY_MAP) {
        drawOutline(box);
    }
}

void KEY_Watch(const KeyBox& box, PinReader read) {
    // The board pulls the lines up: a held key reads low.
    if (read(box.pin) != 0) {
        return;
    }
    // Holds up KEY_Scan until release: while up is held (index 3, polled first), the pins of the
    // other seven boxes are not read.
    while (read(box.pin) == 0) {
        fill(box, BLUE);
    }
    // White must go down before the outline and label, because a full fill drawn last would cover
    // both along with the blue.
    fill(box, WHITE);
    drawOutline(box);
}

void KEY_Scan(PinReader read) {
    for (uint8_t index : KEY_POLL_ORDER) {
        KEY_Watch(KEY_MAP[index], read);
    }
}

void KEY_Listen() {
    Draw_Init();
    for (;;) {
        KEY_Scan();
    }
}
