// SPDX-License-Identifier: MIT
// The reduction a picture is read at, and its rows gathered into a Picture.
#include "picture_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media::detail {

namespace {

// A reduced picture is held as five sums a pixel: at most this many pixels (40 MB).
constexpr uint64_t kMaxReducedPixels = 2ull * 1024 * 1024;
// The largest box averaged into one pixel: its sums still fit 32 bits.
constexpr unsigned kMaxFactor = 256;

// Rounds up, so a partial box at an edge still counts: 10 pixels by 4 give (10 + 3) / 4 = 3. b
// must not be 0.
constexpr uint64_t ceilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// Where the stored pixel (x, y) of a w x h picture lands, upright.
void upright(int orientation, unsigned x, unsigned y, unsigned w, unsigned h, unsigned& ux,
             unsigned& uy) {
    // Ways 5 to 8 swap the axes, so ux then runs to h - 1 and uy to w - 1. With w = 4, h = 3 and
    // orientation 6, stored (0, 0) lands at (2, 0), the top right corner of a picture 3 wide.
    switch (orientation) {
        case 2:
            ux = w - 1 - x, uy = y;
            break;
        case 3:
            ux = w - 1 - x, uy = h - 1 - y;
            break;
        case 4:
            ux = x, uy = h - 1 - y;
            break;
        case 5:
            ux = y, uy = x;
            break;
        case 6:
            ux = h - 1 - y, uy = x;
            break;
        case 7:
            ux = h - 1 - y, uy = w - 1 - x;
            break;
        case 8:
            ux = y, uy = w - 1 - x;
            break;
        default:
            ux = x, uy = y;
            break;
    }
}

}  // namespace

unsigned reductionFor(uint64_t width, uint64_t height, ReadFor readFor) {
    // Sizes of zero or less leave here, before they could become a divisor or a huge unsigned
    // number.
    if (readFor.fit == Fit::Own || readFor.width <= 0 || readFor.height <= 0) {
        return 1;
    }
    // The divisions round down, so the reduced picture is never smaller than the drawing needs.
    // For 1000 x 600 in 128 x 128 the quotients are 7 and 4: Fit::Inside takes 7, filling takes 4.
    const auto w = static_cast<uint64_t>(readFor.width);
    const auto h = static_cast<uint64_t>(readFor.height);
    // Fitted, the side that fills the area decides; filling it, the side that only just does.
    const uint64_t factor = readFor.fit == Fit::Inside ? std::max(width / w, height / h)
                                                       : std::min(width / w, height / h);
    // A picture smaller than the area gives 0, which becomes 1.
    return static_cast<unsigned>(std::clamp<uint64_t>(factor, 1, kMaxFactor));
}

std::string sizeRefusal(uint64_t width, uint64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) {
        return "the picture has no pixels (" + size + ")";
    }
    // Sides are bounded first, so the product below is formed only from limited values.
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return "too large a picture: " + size + " (at most " + std::to_string(kMaxPictureSide) +
               " pixels a side)";
    }
    if (width * height > kMaxPicturePixels) {
        return "too large a picture: " + size + " (at most " + std::to_string(kMaxPicturePixels) +
               " pixels)";
    }
    return "";
}

std::string PictureRows::begin(unsigned width, unsigned height, unsigned factor) {
    try {
        return allocate(width, height, factor);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

std::string PictureRows::allocate(unsigned width, unsigned height, unsigned factor) {
    width_ = width;
    height_ = height;
    factor_ = std::max(1u, factor);
    if (factor_ == 1) {
        if (static_cast<uint64_t>(width) * height > kMaxHeldPixels) {
            return "too large to hold at its own size (" + std::to_string(width) + " x " +
                   std::to_string(height) + ", at most " + std::to_string(kMaxHeldPixels) +
                   " pixels); fitted or filled it can be shown";
        }
    } else {
        // The factor can end up larger than asked: 8000 x 6000 at 2 would hold 12,000,000 pixels,
        // and the loop stops at 5 with 1600 x 1200 = 1,920,000.
        while (ceilDiv(width, factor_) * ceilDiv(height, factor_) > kMaxReducedPixels) {
            ++factor_;
        }
    }
    outWidth_ = static_cast<unsigned>(ceilDiv(width, factor_));
    outHeight_ = static_cast<unsigned>(ceilDiv(height, factor_));
    const std::size_t pixels = static_cast<std::size_t>(outWidth_) * outHeight_;
    // Just one of the two buffers is filled, and put and finish choose by the same factor_. The
    // zeros are what keeps undelivered pixels transparent.
    if (factor_ == 1) {
        rgba_.assign(pixels * 4, 0);
        sums_.clear();
    } else {
        rgba_.clear();
        sums_.assign(pixels * 5, 0);
    }
    return "";
}

void PictureRows::put(unsigned y, unsigned x0, unsigned step, const uint8_t* rgba, unsigned count) {
    // Rows below the picture are dropped, and the loops stop at width_, so surplus decoder output
    // cannot write outside the buffers.
    if (y >= height_) {
        return;
    }
    if (factor_ == 1) {
        uint8_t* row = rgba_.data() + static_cast<std::size_t>(y) * width_ * 4;
        for (unsigned i = 0, x = x0; i < count && x < width_; ++i, x += step) {
            std::memcpy(row + static_cast<std::size_t>(x) * 4,
                        rgba + static_cast<std::size_t>(i) * 4, 4);
        }
        return;
    }
    // Row and column are divided down to their box: at factor 4, pixel (9, 5) adds to box (2, 1).
    // Rows may come in any order, but each pixel must come once, since a repeat would count twice
    // here, while at factor 1 it merely overwrites.
    uint32_t* row = sums_.data() + static_cast<std::size_t>(y / factor_) * outWidth_ * 5;
    for (unsigned i = 0, x = x0; i < count && x < width_; ++i, x += step) {
        const uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
        uint32_t* sum = row + static_cast<std::size_t>(x / factor_) * 5;
        // Weighting by alpha keeps the colour of transparent pixels out of the mean. A full box of
        // 256 x 256 reaches at most 255 * 255 * 65536 = 4,261,478,400, just under the 32-bit
        // limit.
        const uint32_t alpha = p[3];
        sum[0] += p[0] * alpha;
        sum[1] += p[1] * alpha;
        sum[2] += p[2] * alpha;
        sum[3] += alpha;
        sum[4] += 1;
    }
}

// Unlike begin, this lets bad_alloc out; readPicture catches it around the decoders. It empties
// the buffers, so begin must run again before another put.
void PictureRows::finish(Picture& picture, int orientation) {
    if (factor_ > 1) {
        rgba_.assign(static_cast<std::size_t>(outWidth_) * outHeight_ * 4, 0);
        // A box with no alpha stays all zero, which also avoids dividing by 0. One opaque pixel of
        // red 255 and one fully transparent give red (65025 + 127) / 255 = 255 and alpha (255 + 1)
        // / 2 = 128.
        for (std::size_t i = 0; i < rgba_.size() / 4; ++i) {
            const uint32_t* sum = sums_.data() + i * 5;
            uint8_t* p = rgba_.data() + i * 4;
            if (sum[3] > 0) {  // the mean colour weighted by alpha, each rounded to nearest
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
                }
                p[3] = static_cast<uint8_t>((sum[3] + sum[4] / 2) / sum[4]);
            }
        }
        // Frees the sums before turning needs a second pixel buffer.
        sums_ = {};
    }
    const bool turned = orientation >= 5 && orientation <= 8;
    picture.width = turned ? outHeight_ : outWidth_;
    picture.height = turned ? outWidth_ : outHeight_;
    // The file's size is given unreduced, but with its sides swapped like the picture's.
    picture.fileWidth = turned ? height_ : width_;
    picture.fileHeight = turned ? width_ : height_;
    // Nothing to turn, so the pixels are moved, not copied.
    if (orientation < 2 || orientation > 8) {
        picture.rgba = std::move(rgba_);
        return;
    }
    // Turned into a separate buffer, because writing in place would overwrite pixels not yet read.
    // The row stride there is picture.width, already swapped for ways 5 to 8.
    picture.rgba.assign(rgba_.size(), 0);
    for (unsigned y = 0; y < outHeight_; ++y) {
        for (unsigned x = 0; x < outWidth_; ++x) {
            unsigned ux = 0;
            unsigned uy = 0;
            upright(orientation, x, y, outWidth_, outHeight_, ux, uy);
            std::memcpy(
                picture.rgba.data() + (static_cast<std::size_t>(uy) * picture.width + ux) * 4,
                rgba_.data() + (static_cast<std::size_t>(y) * outWidth_ + x) * 4, 4);
        }
    }
    rgba_ = {};
}

}  // namespace media::detail
