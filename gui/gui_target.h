// SPDX-License-Identifier: MIT
// Where the drawing library's pixels go: the panel, one point at a time through
// LCD_SetPointlColor, or the canvas given to GUI_DrawInto. Internal to the library.
#pragma once

#include "LCD_Canvas.h"
#include "LCD_Driver.h"

namespace gui_target {

// The canvas drawn into, or nullptr for the panel.
extern Canvas* canvas;

// The extents the primitives test against: sLCD_DIS's for the panel, the canvas's own area
// (the same 128 x 128 once a scan way is set) for a canvas, so that it can be drawn into before
// the panel is up.
inline Coord width() {
    return canvas != nullptr ? static_cast<Coord>(Canvas::kWidth) : sLCD_DIS.width;
}
inline Coord height() {
    return canvas != nullptr ? static_cast<Coord>(Canvas::kHeight) : sLCD_DIS.height;
}

// One pixel, accepted as LCD_SetPointlColor accepts it (x <= width, y <= height).
inline void plot(Coord x, Coord y, Rgb565 colour) {
    if (canvas != nullptr) {
        canvas->set(x, y, colour);  // LCD_SetPointlColor's x <= width, y <= height at most
        return;
    }
    LCD_SetPointlColor(x, y, colour);
}

// The whole area in one colour, as LCD_Clear fills it.
inline void clear(Rgb565 colour) {
    if (canvas != nullptr) {
        canvas->fill(colour);
        return;
    }
    LCD_Clear(colour);
}

}  // namespace gui_target
