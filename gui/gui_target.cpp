// SPDX-License-Identifier: MIT
// The drawing library's target: the panel until a canvas is given.
#include "gui_target.h"
#include "LCD_GUI.h"

Canvas* gui_target::canvas = nullptr;

void GUI_DrawInto(Canvas* canvas) {
    gui_target::canvas = canvas;
}

Canvas* GUI_Target() {
    return gui_target::canvas;
}
