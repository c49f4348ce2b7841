// SPDX-License-Identifier: MIT
// The canvas's pixels, what the panel holds of them, and the windows that send the difference.
#include <algorithm>

#include "LCD_Canvas.h"

namespace {

CanvasRect unite(const CanvasRect& a, const CanvasRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

constexpr uint32_t channelMix(uint32_t over, uint32_t under, uint32_t alpha) {
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

constexpr int64_t kNeverMerge = INT64_MIN / 4;

}  // namespace

Canvas::Canvas(Rgb565 colour) {
    pixels_.fill(colour);
    sent_.fill(colour);
    marks_.fill({kColumns, 0});
    markAllChanged();
}

void Canvas::setRotation(Rotation rotation) {
    if (rotation == rotation_) {
        return;
    }
    rotation_ = rotation;
    limit_ = rotation == Rotation::AsScanWay ? kColumns : kWidth;
    markAllChanged();
}

Rgb565 Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= limit_ || y >= limit_) {
        return 0;
    }
    return pixels_[index(x, y)];
}

void Canvas::set(int x, int y, Rgb565 colour) {
    if (x < 0 || y < 0 || x >= limit_ || y >= limit_) {
        return;
    }
    Rgb565& pixel = pixels_[index(x, y)];
    const int edge = edgeIndex(x, y);
    if (edge >= 0 && edge_[static_cast<std::size_t>(edge)] == Edge::Unknown) {
        edge_[static_cast<std::size_t>(edge)] = Edge::Owed;
    } else if (pixel == colour) {
        return;
    }
    pixel = colour;
    mark(y, x, x + 1);
}

void Canvas::blend(int x, int y, Rgb565 colour, uint8_t alpha) {
    if (alpha == 0) {
        return;
    }
    const Rgb565 under = at(x, y);
    const uint32_t r = channelMix(colour >> 11, under >> 11, alpha);
    const uint32_t g = channelMix((colour >> 5) & 0x3F, (under >> 5) & 0x3F, alpha);
    const uint32_t b = channelMix(colour & 0x1F, under & 0x1F, alpha);
    set(x, y, static_cast<Rgb565>(r << 11 | g << 5 | b));
}

void Canvas::fill(Rgb565 colour) {
    fillRect({0, 0, kWidth, kHeight}, colour);
}

void Canvas::fillRect(CanvasRect rect, Rgb565 colour) {
    rect = {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, limit_),
            std::min(rect.y1, limit_)};
    if (rect.empty()) {
        return;
    }
    for (int y = rect.y0; y < rect.y1; ++y) {
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(index(rect.x0, y)),
                    rect.x1 - rect.x0, colour);
        mark(y, rect.x0, rect.x1);
    }
    const auto drawOn = [this](int edge) {
        Edge& state = edge_[static_cast<std::size_t>(edge)];
        state = state == Edge::Unknown ? Edge::Owed : state;
    };
    if (rect.x1 == kColumns) {
        for (int y = rect.y0; y < rect.y1; ++y) {
            drawOn(edgeIndex(kWidth, y));
        }
    }
    if (rect.y1 == kRows) {
        for (int x = rect.x0; x < std::min(rect.x1, kWidth); ++x) {
            drawOn(edgeIndex(x, kHeight));
        }
    }
}

int Canvas::edgeIndex(int x, int y) {
    if (x == kWidth) {
        return y;
    }
    if (y == kHeight) {
        return kRows + x;
    }
    return -1;
}

void Canvas::mark(int y, int x0, int x1) {
    RowMarks& row = marks_[static_cast<std::size_t>(y)];
    row.x0 = static_cast<int16_t>(std::min<int>(row.x0, x0));
    row.x1 = static_cast<int16_t>(std::max<int>(row.x1, x1));
}

bool Canvas::needsSending(int x, int y) const {
    const std::size_t i = index(x, y);
    const int edge = edgeIndex(x, y);
    if (edge >= 0) {
        const Edge state = edge_[static_cast<std::size_t>(edge)];
        return state == Edge::Owed || (state == Edge::Known && pixels_[i] != sent_[i]);
    }
    return areaOwed_ || pixels_[i] != sent_[i];
}

bool Canvas::coversUnknownEdge(const CanvasRect& rect) const {
    if (limit_ != kColumns) {
        return false;
    }
    if (rect.x1 == kColumns) {
        for (int y = rect.y0; y < rect.y1; ++y) {
            if (edge_[static_cast<std::size_t>(edgeIndex(kWidth, y))] == Edge::Unknown) {
                return true;
            }
        }
    }
    if (rect.y1 == kRows) {
        for (int x = rect.x0; x < std::min(rect.x1, kWidth); ++x) {
            if (edge_[static_cast<std::size_t>(edgeIndex(x, kHeight))] == Edge::Unknown) {
                return true;
            }
        }
    }
    return false;
}

// Bytes saved by sending the union of two rectangles instead of each: one window fewer, less
// the pixels the union adds (negative when it adds more than a window costs). Overlapping
// rectangles count their common pixels twice, as two windows would send them. A union that
// would send edge pixels the panel was never given does not pay at all: the direct path leaves
// them as they are.
int64_t Canvas::mergeGain(const CanvasRect& a, const CanvasRect& b) const {
    const CanvasRect both = unite(a, b);
    if (coversUnknownEdge(both)) {
        return kNeverMerge;
    }
    return kWindowCostBytes + 2 * (a.area() + b.area() - both.area());
}

// The run joins the windows it touches (in the row above or its own, side or corner): all of
// them where their union pays (a stroke across two), else the one it pays most to join, if
// any pays; else it opens its own. Windows apart are merged afterwards (mergeWindows), once
// their whole height is known.
bool Canvas::addRun(CanvasRect run) {
    const auto touches = [&run](const CanvasRect& window) {
        return window.y1 >= run.y0 && window.x1 >= run.x0 && run.x1 >= window.x0;
    };
    CanvasRect all = run;
    int64_t allGain = 0;
    std::size_t touching = 0;
    std::size_t best = windowCount_;
    int64_t bestGain = -1;
    for (std::size_t i = 0; i < windowCount_; ++i) {
        if (!touches(windows_[i])) {
            continue;
        }
        ++touching;
        all = unite(all, windows_[i]);
        allGain += kWindowCostBytes + 2 * windows_[i].area();
        const int64_t gain = mergeGain(windows_[i], run);
        if (gain > bestGain) {
            best = i;
            bestGain = gain;
        }
    }
    allGain += 2 * (run.area() - all.area());
    if (touching > 1 && allGain >= 0 && allGain > bestGain && !coversUnknownEdge(all)) {
        // The touching windows go; the first of them holds the union.
        std::size_t into = windowCount_;
        for (std::size_t i = 0; i < windowCount_;) {
            if (!touches(windows_[i])) {
                ++i;
            } else if (into == windowCount_) {
                into = i++;
            } else {
                windows_[i] = windows_[--windowCount_];  // the last is after into: it stays
            }
        }
        windows_[into] = all;
        return true;
    }
    if (best < windowCount_) {
        windows_[best] = unite(windows_[best], run);
        return true;
    }
    if (windowCount_ == kMaxWindows) {
        return false;
    }
    windows_[windowCount_++] = run;
    return true;
}

bool Canvas::plan(bool coarse) {
    windowCount_ = 0;
    for (int y = 0; y < limit_; ++y) {
        const RowMarks marks = marks_[static_cast<std::size_t>(y)];
        int start = -1;
        int end = -1;
        for (int x = marks.x0; x < marks.x1; ++x) {
            if (!needsSending(x, y)) {
                continue;
            }
            if (start >= 0) {
                // Runs join windows by what the union costs over all its rows (addRun); only a
                // coarse plan joins them in the row, wherever no unknown edge pixel is between.
                if ((x == end || coarse) && !coversUnknownEdge({end, y, x, y + 1})) {
                    end = x + 1;
                    continue;
                }
                if (!addRun({start, y, end, y + 1})) {
                    return false;
                }
            }
            start = x;
            end = x + 1;
        }
        if (start >= 0 && !addRun({start, y, end, y + 1})) {
            return false;
        }
    }
    return true;
}

// Windows that now pay to be merged are: a merge moves the last window into the freed place.
void Canvas::mergeWindows() {
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < windowCount_; ++i) {
            for (std::size_t j = i + 1; j < windowCount_;) {
                if (mergeGain(windows_[i], windows_[j]) >= 0) {
                    windows_[i] = unite(windows_[i], windows_[j]);
                    windows_[j] = windows_[--windowCount_];
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

std::span<const CanvasRect> Canvas::changed() {
    if (!plan(false)) {
        plan(true);  // at most one window a row and one per gap of the edge row: always fits
    }
    mergeWindows();
    return std::span(windows_).first(windowCount_);
}

void Canvas::markAllChanged() {
    areaOwed_ = true;
    // What was sent of the edge may be gone; what was drawn since is still to be sent.
    for (Edge& state : edge_) {
        state = state == Edge::Known ? Edge::Unknown : state;
    }
    for (int y = 0; y < kHeight; ++y) {
        mark(y, 0, kWidth);
    }
}

void Canvas::forgetChanges() {
    sent_ = pixels_;
    areaOwed_ = false;
    for (Edge& state : edge_) {
        state = state == Edge::Owed ? Edge::Known : state;
    }
    marks_.fill({kColumns, 0});
    windowCount_ = 0;
    shownWrites_ = sLCD_DIS.memoryWrites;
}

void Canvas::sent(std::span<const CanvasRect> windows) {
    for (const CanvasRect& window : windows) {
        for (int y = window.y0; y < window.y1; ++y) {
            for (int x = window.x0; x < window.x1; ++x) {
                sent_[index(x, y)] = pixels_[index(x, y)];
                if (const int edge = edgeIndex(x, y); edge >= 0) {
                    edge_[static_cast<std::size_t>(edge)] = Edge::Known;
                }
            }
        }
    }
    areaOwed_ = false;
    marks_.fill({kColumns, 0});
}
