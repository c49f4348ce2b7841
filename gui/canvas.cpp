// SPDX-License-Identifier: MIT
// The canvas's pixels and the rectangles that changed.
#include <algorithm>

#include "LCD_Canvas.h"

namespace {

bool contains(const CanvasRect& outer, const CanvasRect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

CanvasRect unite(const CanvasRect& a, const CanvasRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

constexpr uint32_t channelMix(uint32_t over, uint32_t under, uint32_t alpha) {
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

}  // namespace

Canvas::Canvas(Rgb565 colour) {
    pixels_.fill(colour);
    markAllChanged();
}

Rgb565 Canvas::at(Coord x, Coord y) const {
    if (x >= kColumns || y >= kRows) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y) * kColumns + x];
}

void Canvas::set(Coord x, Coord y, Rgb565 colour) {
    if (x >= kColumns || y >= kRows) {
        return;
    }
    Rgb565& pixel = pixels_[static_cast<std::size_t>(y) * kColumns + x];
    const int edge = edgeIndex(x, y);
    if (pixel == colour && (edge < 0 || edgeKnown_[static_cast<std::size_t>(edge)])) {
        return;
    }
    pixel = colour;
    if (edge >= 0) {
        edgeKnown_[static_cast<std::size_t>(edge)] = true;
    }
    addChanged({x, y, static_cast<Coord>(x + 1), static_cast<Coord>(y + 1)});
}

void Canvas::blend(Coord x, Coord y, Rgb565 colour, uint8_t alpha) {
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
    rect.x1 = std::min(rect.x1, kColumns);
    rect.y1 = std::min(rect.y1, kRows);
    // Only the pixels that change their colour count as changed: their bounding rectangle.
    CanvasRect touched{kColumns, kRows, 0, 0};
    for (Coord y = rect.y0; y < rect.y1; ++y) {
        for (Coord x = rect.x0; x < rect.x1; ++x) {
            Rgb565& pixel = pixels_[static_cast<std::size_t>(y) * kColumns + x];
            const int edge = edgeIndex(x, y);
            if (pixel != colour || (edge >= 0 && !edgeKnown_[static_cast<std::size_t>(edge)])) {
                pixel = colour;
                if (edge >= 0) {
                    edgeKnown_[static_cast<std::size_t>(edge)] = true;
                }
                touched = {std::min(touched.x0, x), std::min(touched.y0, y),
                           std::max(touched.x1, static_cast<Coord>(x + 1)),
                           std::max(touched.y1, static_cast<Coord>(y + 1))};
            }
        }
    }
    if (touched.x0 < touched.x1) {
        addChanged(touched);
    }
}

// Bytes saved by sending the union of two rectangles instead of each: one window fewer, less
// the pixels the union adds (negative when it adds more than a window costs). Overlapping
// rectangles count their common pixels twice, as two flushes would send them. A union that
// would send edge pixels the panel was never given does not pay at all: the direct path leaves
// them as they are.
int64_t Canvas::mergeGain(const CanvasRect& a, const CanvasRect& b) const {
    const CanvasRect both = unite(a, b);
    if (coversUnknownEdge(both)) {
        return kNeverMerge;
    }
    const int64_t apart = static_cast<int64_t>(a.area()) + b.area();
    return static_cast<int64_t>(kWindowCostBytes) + 2 * (apart - both.area());
}

bool Canvas::coversUnknownEdge(const CanvasRect& rect) const {
    if (rect.x1 == kColumns) {
        for (Coord y = rect.y0; y < rect.y1; ++y) {
            if (!edgeKnown_[y]) {
                return true;
            }
        }
    }
    if (rect.y1 == kRows) {
        for (Coord x = rect.x0; x < std::min(rect.x1, kWidth); ++x) {
            if (!edgeKnown_[kRows + x]) {
                return true;
            }
        }
    }
    return false;
}

void Canvas::learnEdge(const CanvasRect& rect) {
    for (Coord y = rect.y0; y < rect.y1; ++y) {
        for (Coord x = rect.x0; x < rect.x1; ++x) {
            const int edge = edgeIndex(x, y);
            if (edge >= 0) {
                edgeKnown_[static_cast<std::size_t>(edge)] = true;
            }
        }
    }
}

int Canvas::edgeIndex(Coord x, Coord y) {
    if (x == kWidth) {
        return y;
    }
    if (y == kHeight) {
        return kRows + x;
    }
    return -1;
}

void Canvas::markAllChanged() {
    edgeKnown_.fill(false);
    addChanged({0, 0, kWidth, kHeight});
}

void Canvas::addChanged(CanvasRect rect) {
    std::size_t best = count_;
    int64_t bestGain = -1;
    for (std::size_t i = 0; i < count_; ++i) {
        if (contains(changed_[i], rect)) {
            return;
        }
        const int64_t gain = mergeGain(changed_[i], rect);
        if (gain > bestGain) {
            best = i;
            bestGain = gain;
        }
    }
    if (best < count_) {
        changed_[best] = unite(changed_[best], rect);
        absorbFrom(best);
        return;
    }
    if (count_ == kMaxChanged) {
        // Full: the pair that costs least to merge becomes one.
        // (Should only unions over unknown edge pixels remain, the panel gets those too.)
        std::size_t a = 0;
        std::size_t b = 1;
        int64_t gain = mergeGain(changed_[0], changed_[1]);
        for (std::size_t i = 0; i < count_; ++i) {
            for (std::size_t j = i + 1; j < count_; ++j) {
                const int64_t g = mergeGain(changed_[i], changed_[j]);
                if (g > gain) {
                    a = i;
                    b = j;
                    gain = g;
                }
            }
        }
        changed_[a] = unite(changed_[a], changed_[b]);
        removeChanged(b);
        absorbFrom(a);  // a < b: removing b left it in place
        // The new rectangle may now merge or lie inside.
        addChanged(rect);
        return;
    }
    changed_[count_++] = rect;
}

// Rectangle index has grown: it takes in every other that it now pays to merge with.
void Canvas::absorbFrom(std::size_t index) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t j = 0; j < count_; ++j) {
            if (j != index && mergeGain(changed_[index], changed_[j]) >= 0) {
                changed_[index] = unite(changed_[index], changed_[j]);
                // The last rectangle takes j's place; if that was index, index moves with it.
                const std::size_t last = count_ - 1;
                removeChanged(j);
                if (index == last) {
                    index = j;
                }
                merged = true;
                break;
            }
        }
    }
}

void Canvas::removeChanged(std::size_t index) {
    changed_[index] = changed_[count_ - 1];
    --count_;
}

void Canvas::mergeChanged() {
    // A merge moves the last rectangle into the freed place: go round until none merges.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t before = count_;
            absorbFrom(i);
            merged = merged || count_ != before;
        }
    }
}
