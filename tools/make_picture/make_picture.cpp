// SPDX-License-Identifier: MIT
// Paints the demonstration's picture: a colourful clock face reading 10:10, with a red "12" and
// a white arrow at the top so that a turned or mirrored picture shows at a glance. Writes a
// 128 x 128 BMP file, 24 bits per pixel, rows bottom-up, with the 54-byte headers.
//
//   make_picture OUT.bmp
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr int kSamples = 4;  // per side of a pixel, for smooth edges
constexpr double kCentre = kSize / 2.0;

struct Point {
    double x, y;
};
struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A point of the dial at a clock angle (degrees clockwise from 12) and a radius.
Point onDial(double degrees, double radius) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {kCentre + radius * std::sin(a), kCentre - radius * std::cos(a)};
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A fully saturated colour around the colour wheel; 0 is red.
Colour hue(double degrees) {
    const double h = std::fmod(degrees, 360.0) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    const std::array<Colour, 6> sectors{
        {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}}};
    const Colour c = sectors[static_cast<std::size_t>(h) % 6];
    return {c.r * 255, c.g * 255, c.b * 255};
}

// Digits as strokes on a grid 4 wide and 6 high, top-left origin.
using Stroke = std::vector<Point>;
std::vector<Stroke> digitStrokes(char digit) {
    switch (digit) {
        case '1':
            return {{{1.0, 1.5}, {2.2, 0.0}, {2.2, 6.0}}, {{1.0, 6.0}, {3.4, 6.0}}};
        case '2':
            return {{{0.2, 1.3},
                     {1.2, 0.1},
                     {2.8, 0.1},
                     {3.8, 1.2},
                     {3.8, 2.2},
                     {0.2, 6.0},
                     {3.9, 6.0}}};
        case '3':
            return {{{0.2, 0.8},
                     {1.2, 0.0},
                     {2.8, 0.0},
                     {3.8, 1.0},
                     {3.8, 2.0},
                     {2.8, 3.0},
                     {1.4, 3.0}},
                    {{2.8, 3.0}, {3.8, 4.0}, {3.8, 5.0}, {2.8, 6.0}, {1.2, 6.0}, {0.2, 5.2}}};
        case '6':
            return {{{3.6, 0.6},
                     {2.8, 0.0},
                     {1.2, 0.0},
                     {0.2, 1.0},
                     {0.2, 5.0},
                     {1.2, 6.0},
                     {2.8, 6.0},
                     {3.8, 5.0},
                     {3.8, 4.0},
                     {2.8, 3.0},
                     {1.2, 3.0},
                     {0.2, 4.0}}};
        case '9':
            return {{{0.4, 5.4},
                     {1.2, 6.0},
                     {2.8, 6.0},
                     {3.8, 5.0},
                     {3.8, 1.0},
                     {2.8, 0.0},
                     {1.2, 0.0},
                     {0.2, 1.0},
                     {0.2, 2.0},
                     {1.2, 3.0},
                     {2.8, 3.0},
                     {3.8, 2.0}}};
        default:
            return {};
    }
}

// True when p lies on the stroked text, whose glyphs are 8 x 12 pixels with a gap of 1.
bool onText(Point p, const char* text, Point centre, double strokeWidth) {
    constexpr double kScale = 2.0;
    constexpr double kAdvance = 9.0;
    const std::size_t count = std::strlen(text);
    const double left = centre.x - (static_cast<double>(count) * kAdvance - 1.0) / 2.0;
    const double top = centre.y - 6.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x0 = left + static_cast<double>(i) * kAdvance;
        for (const Stroke& stroke : digitStrokes(text[i])) {
            for (std::size_t k = 1; k < stroke.size(); ++k) {
                const Point a{x0 + stroke[k - 1].x * kScale, top + stroke[k - 1].y * kScale};
                const Point b{x0 + stroke[k].x * kScale, top + stroke[k].y * kScale};
                if (distanceToSegment(p, a, b) <= strokeWidth / 2) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool inTriangle(Point p, Point a, Point b, Point c) {
    auto side = [](Point p0, Point p1, Point p2) {
        return (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    };
    const double d1 = side(p, a, b);
    const double d2 = side(p, b, c);
    const double d3 = side(p, c, a);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// A hand from a short tail behind the centre out to its tip.
bool onHand(Point p, double degrees, double length, double width) {
    return distanceToSegment(p, onDial(degrees + 180.0, 6.0), onDial(degrees, length)) <= width / 2;
}

// The picture at one sample point, painted back to front.
Colour sample(Point p) {
    constexpr Colour kNavy{24, 34, 92};
    constexpr Colour kCrimson{205, 28, 62};
    constexpr Colour kFace{255, 247, 222};
    constexpr Colour kWhite{255, 255, 255};

    const double dx = p.x - kCentre;
    const double dy = p.y - kCentre;
    const double radius = std::hypot(dx, dy);
    double angle = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    if (angle < 0) {
        angle += 360.0;
    }

    Colour c = mix({18, 60, 120}, {110, 28, 110}, p.y / kSize);  // teal above, plum below
    if (radius <= 62.0 && radius > 55.0) {
        c = hue(angle);  // the rim runs round the colour wheel, red at the top
    }
    if (radius <= 55.0) {
        c = mix(kFace, {250, 220, 170}, radius / 55.0);
    }
    if (inTriangle(p, {64.0, 1.5}, {58.5, 10.5}, {69.5, 10.5})) {
        c = kWhite;
    }
    // Minute ticks, longer and darker at the hours.
    for (int tick = 0; tick < 60; ++tick) {
        const bool hour = tick % 5 == 0;
        const double inner = hour ? 45.5 : 50.0;
        const Point a = onDial(tick * 6.0, inner);
        const Point b = onDial(tick * 6.0, 53.0);
        if (distanceToSegment(p, a, b) <= (hour ? 1.3 : 0.55)) {
            c = hour ? kNavy : Colour{150, 120, 110};
        }
    }
    if (onText(p, "12", {64.0, 25.0}, 2.3)) {
        c = kCrimson;
    }
    if (onText(p, "3", {103.0, 64.0}, 2.1) || onText(p, "6", {64.0, 103.0}, 2.1) ||
        onText(p, "9", {25.0, 64.0}, 2.1)) {
        c = {30, 110, 60};
    }
    // 10:10 - the hour hand just past ten, the minute hand on two.
    if (onHand(p, 10 * 30.0 + 10 * 0.5, 27.0, 5.0)) {
        c = kNavy;
    }
    if (onHand(p, 10 * 6.0, 42.0, 3.2)) {
        c = kCrimson;
    }
    if (radius <= 4.2) {
        c = {240, 182, 28};
    }
    if (radius <= 1.6) {
        c = kNavy;
    }
    return c;
}

uint8_t channel(double value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::vector<uint8_t> encodeBmp(const std::vector<std::array<uint8_t, 3>>& rgb) {
    constexpr uint32_t kHeaders = 54;
    constexpr uint32_t kPixelBytes = kSize * kSize * 3;  // rows of 384 bytes need no padding
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, kHeaders + kPixelBytes);
    put16(out, 0);
    put16(out, 0);
    put32(out, kHeaders);
    put32(out, 40);
    put32(out, kSize);
    put32(out, kSize);  // positive: bottom row first
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, kPixelBytes);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const auto& px = rgb[static_cast<std::size_t>(y * kSize + x)];
            out.insert(out.end(), {px[2], px[1], px[0]});
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture OUT.bmp\n");
        return 2;
    }
    std::vector<std::array<uint8_t, 3>> rgb(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = sample({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            constexpr double kCount = kSamples * kSamples;
            rgb[static_cast<std::size_t>(y * kSize + x)] = {
                channel(sum.r / kCount), channel(sum.g / kCount), channel(sum.b / kCount)};
        }
    }
    const std::vector<uint8_t> bmp = encodeBmp(rgb);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(bmp.data(), 1, bmp.size(), file) != bmp.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
