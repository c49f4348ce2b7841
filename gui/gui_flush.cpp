// SPDX-License-Identifier: MIT
// The flush: each window of a canvas's changes as one window of the panel and one run of pixel
// bytes, turned on the way where the canvas holds a picture to be turned.
#include <algorithm>
#include <array>
#include <cstddef>

#include "LCD_Canvas.h"

namespace {

// The pixels of one window as the panel takes them, high byte first, row after row.
std::array<uint8_t, static_cast<std::size_t>(Canvas::kColumns) * Canvas::kRows * 2> wireBytes;

constexpr int kLast = Canvas::kWidth - 1;

struct Point {
    int x;
    int y;
};

// Where the picture's pixel lands on the glass, in panel pixels of the board's upright way.
constexpr Point onGlass(Rotation rotation, Point p) {
    switch (rotation) {
        case Rotation::Deg90:
            return {kLast - p.y, p.x};
        case Rotation::Deg180:
            return {kLast - p.x, kLast - p.y};
        case Rotation::Deg270:
            return {p.y, kLast - p.x};
        case Rotation::MirrorLeftRight:
            return {kLast - p.x, p.y};
        case Rotation::MirrorTopBottom:
            return {p.x, kLast - p.y};
        default:
            return p;
    }
}

// The picture's pixel that lands at the glass's (u, v): onGlass undone.
constexpr Point fromGlass(Rotation rotation, Point g) {
    switch (rotation) {
        case Rotation::Deg90:
            return onGlass(Rotation::Deg270, g);
        case Rotation::Deg270:
            return onGlass(Rotation::Deg90, g);
        default:
            return onGlass(rotation, g);  // its own inverse
    }
}

CanvasRect windowOnGlass(Rotation rotation, const CanvasRect& rect) {
    const Point a = onGlass(rotation, {rect.x0, rect.y0});
    const Point b = onGlass(rotation, {rect.x1 - 1, rect.y1 - 1});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}

}  // namespace

static_assert(SCAN_DIR_DFT == U2D_R2L, "the turns are worked out for the board's upright way 5");

ScanWay GUI_PictureWay(Rotation rotation, ScanWay scanWay) {
    switch (rotation) {
        case Rotation::AsScanWay:
            return scanWay;
        case Rotation::Deg90:
            return R2L_D2U;
        case Rotation::Deg180:
            return D2U_L2R;
        case Rotation::Deg270:
            return L2R_U2D;
        case Rotation::MirrorLeftRight:
            return D2U_R2L;
        case Rotation::MirrorTopBottom:
            return U2D_L2R;
        default:
            return SCAN_DIR_DFT;
    }
}

FlushReport GUI_Flush(Canvas& canvas) {
    const Rotation rotation = canvas.rotation();
    if (rotation != Rotation::AsScanWay && sLCD_DIS.scanWay != SCAN_DIR_DFT) {
        LCD_SetGramScanWay(SCAN_DIR_DFT);
    }
    if (!canvas.panelUntouchedSince(sLCD_DIS.memoryWrites)) {
        canvas.markAllChanged();
    }
    const std::span<const CanvasRect> windows = canvas.changed();
    FlushReport report;
    for (const CanvasRect& rect : windows) {
        const CanvasRect glass = windowOnGlass(rotation, rect);
        std::size_t length = 0;
        for (int v = glass.y0; v < glass.y1; ++v) {
            for (int u = glass.x0; u < glass.x1; ++u) {
                const Point p = fromGlass(rotation, {u, v});
                const Rgb565 pixel = canvas.at(p.x, p.y);
                wireBytes[length++] = static_cast<uint8_t>(pixel >> 8);
                wireBytes[length++] = static_cast<uint8_t>(pixel & 0xFF);
            }
        }
        LCD_SetWindows(static_cast<Coord>(glass.x0), static_cast<Coord>(glass.y0),
                       static_cast<Coord>(glass.x1), static_cast<Coord>(glass.y1));
        LCD_WriteData_Bytes(wireBytes.data(), static_cast<uint32_t>(length));
        ++report.windows;
        report.pixelBytes += static_cast<uint32_t>(length);
    }
    canvas.sent(windows);
    canvas.shownAt(sLCD_DIS.memoryWrites);
    sLCD_DIS.pictureWay = GUI_PictureWay(rotation, sLCD_DIS.scanWay);
    return report;
}
