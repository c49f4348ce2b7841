// SPDX-License-Identifier: MIT
// A canvas: the panel's pixels in host memory. The drawing library draws into it instead of the
// panel (GUI_DrawInto), with exactly the pixels it would send; the canvas remembers which
// rectangles changed, and GUI_Flush sends each of them as one window and one run of pixel bytes.
// It takes no memory from the heap: a canvas is the caller's object (static or on the stack).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "LCD_Driver.h"

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of the panel, in the scan way of the flush.
struct CanvasRect {
    Coord x0;
    Coord y0;
    Coord x1;
    Coord y1;
    uint32_t area() const {
        return static_cast<uint32_t>(x1 - x0) * static_cast<uint32_t>(y1 - y0);
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

class Canvas {
  public:
    // The area LCD_Clear fills.
    static constexpr Coord kWidth = LCD_WIDTH;
    static constexpr Coord kHeight = LCD_HEIGHT;
    // The panel driver also sends a point at x = width or y = height: one column and one row
    // beyond the area, off the glass in the board's upright scan ways but on it in some others.
    // The canvas keeps them too, so that it shows what the direct path shows in every way.
    static constexpr Coord kColumns = kWidth + 1;
    static constexpr Coord kRows = kHeight + 1;
    // Changed rectangles kept; beyond this the two that merge at the lowest cost are merged.
    static constexpr std::size_t kMaxChanged = 16;
    // What one more window costs on the wire, counted in pixel bytes: its 11 bytes, each a
    // transfer of its own, and the run's transfer; at 15.6 MHz a transfer's set-up takes about
    // as long as two bytes. Two rectangles are merged when the pixels their union adds cost less.
    static constexpr uint32_t kWindowCostBytes = 32;

    // The area filled with the colour and counted as changed (what the panel shows is not
    // known). The edge is not known either but is not sent until drawn on (LCD_Clear leaves it
    // alone too): its first colour counts as a change whatever it is.
    explicit Canvas(Rgb565 colour = WHITE);

    // Outside kColumns x kRows: 0.
    Rgb565 at(Coord x, Coord y) const;
    // A pixel outside kColumns x kRows is dropped; one that keeps its colour changes nothing.
    void set(Coord x, Coord y, Rgb565 colour);
    // The colour mixed over the pixel with alpha from 0 (the pixel stays) to 255 (the colour).
    void blend(Coord x, Coord y, Rgb565 colour, uint8_t alpha);
    // The kWidth x kHeight area, as LCD_Clear fills the panel.
    void fill(Rgb565 colour);
    // The rectangle clipped to kColumns x kRows.
    void fillRect(CanvasRect rect, Rgb565 colour);

    // The rectangles changed since the last flush (or forgetChanges), as merged so far.
    std::span<const CanvasRect> changed() const { return std::span(changed_).first(count_); }
    // The whole area counts as changed and the edge as not known: after the panel was drawn on
    // directly, or reset.
    void markAllChanged();
    void forgetChanges() { count_ = 0; }
    // The flush has sent these pixels: edge pixels in it are now known.
    void learnEdge(const CanvasRect& rect);
    // Merges the changed rectangles wherever that costs less than it saves (GUI_Flush does this
    // first).
    void mergeChanged();

  private:
    void addChanged(CanvasRect rect);
    void absorbFrom(std::size_t index);
    void removeChanged(std::size_t index);
    // The index of an edge pixel in edgeKnown_, or -1 inside the area.
    static int edgeIndex(Coord x, Coord y);
    static constexpr int64_t kNeverMerge = INT64_MIN / 4;
    int64_t mergeGain(const CanvasRect& a, const CanvasRect& b) const;
    bool coversUnknownEdge(const CanvasRect& rect) const;

    std::array<Rgb565, static_cast<std::size_t>(kColumns) * kRows> pixels_{};
    // Whether the panel holds an edge pixel's colour: column kWidth (kRows pixels), then row
    // kHeight (kWidth pixels).
    std::array<bool, kRows + kWidth> edgeKnown_{};
    std::array<CanvasRect, kMaxChanged> changed_{};
    std::size_t count_ = 0;
};

// What a flush sent.
struct FlushReport {
    uint32_t windows = 0;     // rectangles, each one window and one memory write
    uint32_t pixelBytes = 0;  // bytes of pixels, 2 per pixel
};

// Sends the canvas's changed rectangles to the panel in the scan way in force (sLCD_DIS), each
// as LCD_SetWindows and one LCD_WriteData_Bytes of its pixels, and forgets them. An unchanged
// canvas sends nothing.
FlushReport GUI_Flush(Canvas& canvas);
