// SPDX-License-Identifier: MIT
// A canvas: the panel's pixels in host memory. The drawing library draws into it instead of the
// panel (GUI_DrawInto); GUI_Flush then sends only the pixels that differ from what the panel
// holds, each group of them as one window and one run of pixel bytes.
//
// It takes no memory from the heap: a canvas is the caller's object (static or on the stack).
// It keeps two pictures, the one drawn and the one last sent (what the panel holds), about
// 66 kB in all.
//
// Coordinates are signed and 0-based, ends exclusive: anything outside is clipped, nothing
// wraps. (The GUI_ functions keep their 1-based unsigned coordinates; see LCD_GUI.h.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "LCD_Driver.h"

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1; empty where x1 <= x0 or y1 <= y0.
struct CanvasRect {
    int x0;
    int y0;
    int x1;
    int y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // 0 when empty.
    int64_t area() const {
        return empty() ? 0 : (static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y1) - y0);
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// How the canvas's picture stands on the glass. AsScanWay: the canvas holds the panel's own
// pixels in the scan way in force (sLCD_DIS), including the column and row beyond the area that
// the panel driver also sends. The others: the canvas holds the picture as it is to be seen,
// 128 x 128, and the flush puts the panel in the board's upright scan way (SCAN_DIR_DFT) and
// turns the pixels as it sends them: Deg90 turns the picture a quarter clockwise on the glass
// (its top row becomes the glass's right column), Deg180 upside down, Deg270 a quarter
// anticlockwise; MirrorLeftRight and MirrorTopBottom mirror it.
enum class Rotation : uint8_t {
    AsScanWay,
    Deg0,
    Deg90,
    Deg180,
    Deg270,
    MirrorLeftRight,
    MirrorTopBottom,
};

class Canvas {
  public:
    // The area LCD_Clear fills.
    static constexpr int kWidth = LCD_WIDTH;
    static constexpr int kHeight = LCD_HEIGHT;
    // The panel driver also sends a point at x = width or y = height: one column and one row
    // beyond the area, off the glass in the board's upright scan ways but on it in some others.
    // In AsScanWay the canvas keeps them too, so that it shows what the direct path shows in
    // every way.
    static constexpr int kColumns = kWidth + 1;
    static constexpr int kRows = kHeight + 1;
    // What one more window costs, counted in pixel bytes: its 11 bytes on the wire and a little
    // of the set-up of their transfers. Unchanged pixels between changed ones are sent with
    // them where they cost less than a window.
    static constexpr int64_t kWindowCostBytes = 12;
    // Windows one flush plans at most; a picture changed in more places than that is sent a row
    // span at a time.
    static constexpr std::size_t kMaxWindows = 256;

    // Every pixel the colour, the area to be sent whole (what the panel shows is not known).
    // The edge is not known either and is not sent until drawn on (LCD_Clear leaves it alone
    // too): then its colour is sent whatever it is.
    explicit Canvas(Rgb565 colour = WHITE);

    // AsScanWay, the start. Another rotation sends the next flush whole.
    Rotation rotation() const { return rotation_; }
    void setRotation(Rotation rotation);
    // The columns and rows the canvas holds: kColumns x kRows in AsScanWay, else kWidth x kHeight.
    int columns() const { return limit_; }
    int rows() const { return limit_; }

    // Outside the canvas: 0.
    Rgb565 at(int x, int y) const;
    // A pixel outside the canvas is dropped.
    void set(int x, int y, Rgb565 colour);
    // The colour mixed over the pixel with alpha from 0 (the pixel stays) to 255 (the colour).
    void blend(int x, int y, Rgb565 colour, uint8_t alpha);
    // The kWidth x kHeight area, as LCD_Clear fills the panel.
    void fill(Rgb565 colour);
    // The rectangle, clipped to the canvas.
    void fillRect(CanvasRect rect, Rgb565 colour);

    // The windows the next flush sends for what was drawn since the last (in the canvas's own
    // coordinates, before any turn): the pixels that differ from the picture last sent, grouped
    // wherever a window costs more than the unchanged pixels a group takes in.
    std::span<const CanvasRect> changed();
    // The whole area is to be sent and the edge is not known: after the panel was drawn on by
    // other means than the driver's windows, or reset. (GUI_Flush sees windows set through the
    // driver by itself.)
    void markAllChanged();
    // The panel holds what the canvas holds now: nothing is to be sent.
    void forgetChanges();

    // For GUI_Flush: the windows are sent; the picture in them is what the panel holds.
    void sent(std::span<const CanvasRect> windows);
    // For GUI_Flush: whether the panel's memory writes since the last flush were all its own.
    bool panelUntouchedSince(uint32_t memoryWrites) const { return shownWrites_ == memoryWrites; }
    void shownAt(uint32_t memoryWrites) { shownWrites_ = memoryWrites; }

  private:
    // What the panel is known to hold at an edge pixel.
    enum class Edge : uint8_t {
        Unknown,  // not known, not drawn on: never sent
        Owed,     // not known, drawn on: sent whatever its colour
        Known,    // the panel holds the last picture sent
    };
    // The columns of a row that may have changed since the last flush: [x0, x1).
    struct RowMarks {
        int16_t x0;
        int16_t x1;
    };
    static constexpr std::size_t kPixels = static_cast<std::size_t>(kColumns) * kRows;

    static std::size_t index(int x, int y) { return static_cast<std::size_t>(y) * kColumns + x; }
    // The index of an edge pixel in edge_, or -1 inside the area.
    static int edgeIndex(int x, int y);
    bool needsSending(int x, int y) const;
    bool coversUnknownEdge(const CanvasRect& rect) const;
    void mark(int y, int x0, int x1);
    // Windows for the marked rows; false when more than kMaxWindows were needed. Coarse: one
    // span a row (the edge row keeps its gaps over unknown pixels).
    bool plan(bool coarse);
    bool addRun(CanvasRect run);
    void mergeWindows();
    int64_t mergeGain(const CanvasRect& a, const CanvasRect& b) const;

    std::array<Rgb565, kPixels> pixels_{};
    std::array<Rgb565, kPixels> sent_{};
    std::array<Edge, static_cast<std::size_t>(kRows + kWidth)> edge_{};
    std::array<RowMarks, kRows> marks_{};
    bool areaOwed_ = true;
    Rotation rotation_ = Rotation::AsScanWay;
    int limit_ = kColumns;
    uint32_t shownWrites_ = 0;
    std::array<CanvasRect, kMaxWindows> windows_{};
    std::size_t windowCount_ = 0;
};

// The scan way whose picture stands on the glass as a canvas in this rotation shows it
// (AsScanWay: the way given), for what follows the picture's directions (the joystick's).
ScanWay GUI_PictureWay(Rotation rotation, ScanWay scanWay);

// What a flush sent.
struct FlushReport {
    uint32_t windows = 0;     // rectangles, each one window and one memory write
    uint32_t pixelBytes = 0;  // bytes of pixels, 2 per pixel
};

// Sends the pixels of the canvas that differ from what the panel holds, each window as
// LCD_SetWindows and one LCD_WriteData_Bytes of its pixels: in the scan way in force (AsScanWay),
// or turned in the board's upright way, which it sets first where another is in force. After
// the panel was written by anything else (a GUI_ call straight to the panel, LCD_Clear, another
// canvas, a new scan way) the whole canvas is sent. An unchanged canvas sends nothing. Sets
// sLCD_DIS.pictureWay.
FlushReport GUI_Flush(Canvas& canvas);
