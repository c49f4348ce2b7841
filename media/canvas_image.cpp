// SPDX-License-Identifier: MIT
// Pictures drawn into a canvas: scaled into a rectangle (each pixel the mean of the picture's
// pixels it covers, weighted by their alpha) and composited over what the canvas holds, only
// where the rectangle meets the canvas. Positions and sizes are worked out in 64 bits, so no
// coordinate wraps.
#include <algorithm>
#include <array>

#include "canvas_image.h"

namespace media {

namespace {

struct Box {
    int64_t x0, y0, x1, y1;
};

Box meet(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

constexpr Box kCanvas{0, 0, Canvas::kWidth, Canvas::kHeight};

constexpr Rgb565 narrow(unsigned r, unsigned g, unsigned b) {
    return static_cast<Rgb565>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

constexpr unsigned mix(unsigned over, unsigned under, unsigned alpha) {
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

// The colour with its alpha over the canvas's pixel (inside the canvas).
void composite(Canvas& canvas, int64_t x, int64_t y, const std::array<unsigned, 3>& rgb,
               unsigned alpha) {
    const auto cx = static_cast<int>(x);
    const auto cy = static_cast<int>(y);
    if (alpha == 255) {
        canvas.set(cx, cy, narrow(rgb[0], rgb[1], rgb[2]));
    } else if (alpha > 0) {
        const Rgb565 under = canvas.at(cx, cy);
        const unsigned r = under >> 11;
        const unsigned g = (under >> 5) & 0x3F;
        const unsigned b = under & 0x1F;
        canvas.set(cx, cy,
                   narrow(mix(rgb[0], r << 3 | r >> 2, alpha), mix(rgb[1], g << 2 | g >> 4, alpha),
                          mix(rgb[2], b << 3 | b >> 2, alpha)));
    }
}

// The picture scaled to fill `placed`, drawn where that meets `clip` and the canvas.
void drawScaled(Canvas& canvas, const Picture& picture, const Box& placed, const Box& clip) {
    if (!picture.whole() || picture.width == 0) {
        return;
    }
    const int64_t w = picture.width;
    const int64_t h = picture.height;
    const int64_t pw = placed.x1 - placed.x0;
    const int64_t ph = placed.y1 - placed.y0;
    const Box shown = meet(meet(placed, clip), kCanvas);
    if (pw <= 0 || ph <= 0) {
        return;
    }
    for (int64_t y = shown.y0; y < shown.y1; ++y) {
        // The picture's rows this row covers; at least the nearest one when enlarging.
        const int64_t ry = y - placed.y0;
        const int64_t sy0 = ry * h / ph;
        const int64_t sy1 = std::max(sy0 + 1, (ry + 1) * h / ph);
        for (int64_t x = shown.x0; x < shown.x1; ++x) {
            const int64_t rx = x - placed.x0;
            const int64_t sx0 = rx * w / pw;
            const int64_t sx1 = std::max(sx0 + 1, (rx + 1) * w / pw);
            std::array<uint64_t, 4> sum{};  // red, green, blue times alpha; alpha
            for (int64_t sy = sy0; sy < sy1; ++sy) {
                const uint8_t* p = picture.rgba.data() + (sy * w + sx0) * 4;
                for (int64_t sx = sx0; sx < sx1; ++sx, p += 4) {
                    sum[0] += p[0] * p[3];
                    sum[1] += p[1] * p[3];
                    sum[2] += p[2] * p[3];
                    sum[3] += p[3];
                }
            }
            if (sum[3] == 0) {
                continue;
            }
            const auto count = static_cast<uint64_t>((sy1 - sy0) * (sx1 - sx0));
            const std::array<unsigned, 3> rgb = {
                static_cast<unsigned>((sum[0] + sum[3] / 2) / sum[3]),
                static_cast<unsigned>((sum[1] + sum[3] / 2) / sum[3]),
                static_cast<unsigned>((sum[2] + sum[3] / 2) / sum[3])};
            composite(canvas, x, y, rgb, static_cast<unsigned>((sum[3] + count / 2) / count));
        }
    }
}

Box boxOf(const Area& area) {
    return {area.x0, area.y0, area.x1, area.y1};
}

// Scaled with its aspect kept so that it fits the area (cover: covers it), centred on it.
void drawInto(Canvas& canvas, const Picture& picture, Area area, bool cover) {
    const Box to = boxOf(area);
    const int64_t aw = to.x1 - to.x0;
    const int64_t ah = to.y1 - to.y0;
    if (aw <= 0 || ah <= 0 || !picture.whole() || picture.width == 0) {
        return;
    }
    const int64_t w = picture.width;
    const int64_t h = picture.height;
    // Fitted, the side that is relatively longer fills the area; covering, the shorter one
    // does and the other overhangs it, cropped.
    const bool widthFills = (w * ah >= h * aw) != cover;
    const int64_t tw = widthFills ? aw : std::max<int64_t>(1, (w * ah + h / 2) / h);
    const int64_t th = widthFills ? std::max<int64_t>(1, (h * aw + w / 2) / w) : ah;
    const int64_t left = to.x0 + (aw - tw) / 2;
    const int64_t top = to.y0 + (ah - th) / 2;
    drawScaled(canvas, picture, {left, top, left + tw, top + th}, to);
}

}  // namespace

void drawFitted(Canvas& canvas, const Picture& picture, Area area) {
    drawInto(canvas, picture, area, false);
}

void drawFilled(Canvas& canvas, const Picture& picture, Area area) {
    drawInto(canvas, picture, area, true);
}

void drawActual(Canvas& canvas, const Picture& picture, int x, int y) {
    const Box placed{x, y, int64_t{x} + picture.width, int64_t{y} + picture.height};
    drawScaled(canvas, picture, placed, kCanvas);
}

}  // namespace media
