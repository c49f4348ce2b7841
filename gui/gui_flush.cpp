// SPDX-License-Identifier: MIT
// The flush: each changed rectangle of a canvas as one window and one run of pixel bytes.
#include <array>
#include <cstddef>

#include "LCD_Canvas.h"

namespace {

// The pixels of one rectangle as the panel takes them, high byte first, row after row.
std::array<uint8_t, static_cast<std::size_t>(Canvas::kColumns) * Canvas::kRows * 2> wireBytes;

}  // namespace

FlushReport GUI_Flush(Canvas& canvas) {
    canvas.mergeChanged();
    FlushReport report;
    for (const CanvasRect& rect : canvas.changed()) {
        std::size_t length = 0;
        for (Coord y = rect.y0; y < rect.y1; ++y) {
            for (Coord x = rect.x0; x < rect.x1; ++x) {
                const Rgb565 pixel = canvas.at(x, y);
                wireBytes[length++] = static_cast<uint8_t>(pixel >> 8);
                wireBytes[length++] = static_cast<uint8_t>(pixel & 0xFF);
            }
        }
        LCD_SetWindows(rect.x0, rect.y0, rect.x1, rect.y1);
        LCD_WriteData_Bytes(wireBytes.data(), static_cast<uint32_t>(length));
        canvas.learnEdge(rect);
        ++report.windows;
        report.pixelBytes += static_cast<uint32_t>(length);
    }
    canvas.forgetChanges();
    return report;
}
