// SPDX-License-Identifier: MIT
#include "gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "colour_quantizer.h"

namespace boardsim {

namespace {

// Turns sampled pictures of the glass into GIF images through giflib, whose bytes leave through
// put. sample holds a picture in pending_ until a different one arrives, since only then is it
// known how long it stood; delayUntil works out the delay and writePending hands the picture on.
// writePending picks the rectangle that differs from canvas_, writeRegion splits it where exact
// colours demand it, and writeImage encodes it and brings canvas_ up to date. The first failure
// stays in error_, and after it no more images are encoded. open comes first, and finish or
// abandon must follow while the caller's file is still open.
constexpr int kMaxDelayCs = 65535;
constexpr int kMinDelayCs = 2;
constexpr unsigned kMaxColours = 256;

// As numbers the colours sort by red, then green, then blue; distinctColours sorts in this order
// and writeImage searches in it.
uint32_t packed(Rgb888 colour) {
    return static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

Rgb888 unpacked(uint32_t value) {
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

int centiseconds(uint64_t ns) {
    // Rounds to the nearest centisecond: 25 ms gives 3. Very long times stop at the largest int.
    return static_cast<int>(std::min<uint64_t>((ns + 5'000'000) / 10'000'000, INT32_MAX));
}

int clampDelay(int delayCs) {
    return std::clamp(delayCs, kMinDelayCs, kMaxDelayCs);
}

using MapPointer = std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)>;

// A colour map of a power-of-two size (as GIF needs), padded with black.
MapPointer makeMap(const std::vector<Rgb888>& colours) {
    // Five colours give a map of 8 with three black entries; even a single colour gets a map of 2.
    int size = 2;
    while (size < static_cast<int>(colours.size())) {
        size *= 2;
    }
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t index = 0; index < colours.size(); ++index) {
        entries[index] = {colours[index].r, colours[index].g, colours[index].b};
    }
    return {GifMakeMapObject(size, entries.data()), GifFreeMapObject};
}

// The colours of a rectangle of the image, sorted, each once.
std::vector<uint32_t> distinctColours(const GlassImage& image, GifRecorder::Rect region) {
    std::vector<uint32_t> colours;
    colours.reserve(region.width * region.height);
    for (unsigned v = region.top; v < region.top + region.height; ++v) {
        for (unsigned u = region.left; u < region.left + region.width; ++u) {
            colours.push_back(packed(image.at(u, v)));
        }
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

}  // namespace

GifRecorder::~GifRecorder() {
    // Closing makes giflib send the trailer through put, so a recorder destroyed while open still
    // needs the caller's file.
    if (gif_ != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
    }
}

void GifRecorder::fail(const std::string& what, int gifError) {
    // Only the first failure is kept, as later ones tend to follow from it. The system's reason
    // for a failed write goes before giflib's more general one.
    if (error_.empty()) {
        const std::string why =
            writeFailure_ != 0 ? std::strerror(writeFailure_) : GifErrorString(gifError);
        error_ = "cannot " + what + " " + path_ + ": " + why;
    }
}

int GifRecorder::put(GifFileType* gif, const unsigned char* bytes, int length) {
    auto& self = *static_cast<GifRecorder*>(gif->UserData);
    // After one failed write nothing more is sent, so no bytes land behind a gap.
    if (self.writeFailure_ != 0) {
        return 0;
    }
    // Cleared so that an old error number is not taken for the reason; if the write sets none, EIO
    // stands in.
    errno = 0;
    const std::size_t wanted = static_cast<std::size_t>(length);
    const std::size_t written = std::fwrite(bytes, 1, wanted, self.out_);
    // A failed write may still count as written (glibc), so the error flag decides.
    if (written != wanted || std::ferror(self.out_)) {
        self.writeFailure_ = errno != 0 ? errno : EIO;
        return 0;
    }
    return length;
}

bool GifRecorder::open(std::FILE* out, const std::string& name, std::string& error) {
    path_ = name;
    out_ = out;
    int gifError = 0;
    // giflib keeps this pointer as UserData for put, so the recorder must stay at its address
    // while open.
    gif_ = EGifOpen(this, put, &gifError);
    if (gif_ == nullptr) {
        error = "cannot create " + name + ": " + GifErrorString(gifError);
        return false;
    }
    // Selects GIF89a, which the loop and delay extensions need; it must come before the screen
    // descriptor, with which the header is written.
    EGifSetGifVersion(gif_, true);
    // No global colour map: every frame brings its own.
    if (EGifPutScreenDesc(gif_, kGlassWidth, kGlassHeight, 8, 0, nullptr) == GIF_ERROR) {
        fail("write", gif_->Error);
    }
    // Loop for ever.
    static constexpr std::array<GifByteType, 3> kLoop{1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop.data()) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        fail("write", gif_->Error);
    }
    if (!error_.empty()) {
        error = error_;
        abandon();
        return false;
    }
    return true;
}

int GifRecorder::delayUntil(uint64_t ns, int extraCs) {
    // Time is measured against what has already been given out, so neither rounding nor the
    // minimum adds up. With 10 accounted for, a frame until 110 ms is due 1 and gets 2, making 12;
    // the next, until 150 ms, then gets 3.
    const int64_t due = int64_t{centiseconds(ns)} + extraCs - accountedCs_;
    const int64_t delay = due <= 0 ? 0 : std::max<int64_t>(due, kMinDelayCs);
    accountedCs_ += delay;
    return static_cast<int>(std::min<int64_t>(delay, INT32_MAX));
}

void GifRecorder::sample(uint64_t ns, const GlassImage& glass) {
    if (!isOpen()) {
        return;
    }
    // Moved on even when the picture is unchanged, or due would ask for a sample on every call.
    nextSampleNs_ = ns + kSampleIntervalNs;
    // An unchanged picture just stands longer; its delay is worked out when it is finally written.
    if (havePending_ && glass == pending_) {
        return;
    }
    if (havePending_) {
        writePending(delayUntil(ns), false);
    } else if (!haveCanvas_) {
        // The recording starts at its first sample, so the time before it does not become a delay.
        accountedCs_ = centiseconds(ns);
    }
    pending_ = glass;
    havePending_ = true;
}

bool GifRecorder::finish(uint64_t ns, const GlassImage& glass, std::string& error) {
    if (!isOpen()) {
        error = "no recording open";
        return false;
    }
    // The last picture stands for the rest of the run, then for the hold.
    if (havePending_ && !(glass == pending_)) {
        writePending(delayUntil(ns), false);
    } else if (!havePending_ && !haveCanvas_) {
        accountedCs_ = centiseconds(ns);
    }
    pending_ = glass;
    havePending_ = true;
    writePending(delayUntil(ns, kFinalHoldCs), true);

    int gifError = 0;
    if (EGifCloseFile(gif_, &gifError) == GIF_ERROR) {
        fail("close", gifError);
    }
    // giflib has released the file object whether or not closing succeeded, so the pointer must
    // not be used again.
    gif_ = nullptr;
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void GifRecorder::abandon() {
    if (gif_ != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
    }
}

void GifRecorder::writePending(int delayCs, bool exact) {
    havePending_ = false;
    // Counts pictures: the parts of a split one and the extra frames of a long delay are not
    // counted separately.
    ++framesWritten_;
    Rect region{0, 0, kGlassWidth, kGlassHeight};
    if (haveCanvas_) {
        // Only the rectangle around what differs from the picture a player shows now.
        unsigned left = kGlassWidth, top = kGlassHeight, right = 0, bottom = 0;
        for (unsigned v = 0; v < kGlassHeight; ++v) {
            for (unsigned u = 0; u < kGlassWidth; ++u) {
                // Compared with what a player shows, not with the last sample, so pixels that
                // median cut only approximated are drawn again.
                if (!(pending_.at(u, v) == canvas_.at(u, v))) {
                    left = std::min(left, u);
                    right = std::max(right, u);
                    top = std::min(top, v);
                    bottom = std::max(bottom, v);
                }
            }
        }
        // left starts beyond the last column and right at 0, so they stay crossed only when no
        // pixel differed.
        if (left > right) {
            // Nothing to draw (the glass came back to what is shown): one unchanged pixel
            // carries the delay.
            left = right = top = bottom = 0;
        }
        // right and bottom are the last differing pixels themselves, hence the + 1.
        region = {left, top, right - left + 1, bottom - top + 1};
    }
    // A delay longer than one frame can hold goes on in frames of one unchanged pixel, each
    // of them, like the first, no shorter than the shortest delay.
    const auto part = [](int rest) {
        // Holding back 2 keeps the remainder long enough: 65536 becomes 65533 + 3, where a full
        // first part would leave 1.
        return rest > kMaxDelayCs ? kMaxDelayCs - kMinDelayCs : rest;
    };
    int rest = delayCs;
    writeRegion(pending_, region, part(rest), exact);
    haveCanvas_ = true;
    // A delay of 140000 goes out as 65533, 65533 and 8934.
    for (rest -= part(rest); rest > 0; rest -= part(rest)) {
        writeRegion(canvas_, {0, 0, 1, 1}, part(rest), true);
    }
}

void GifRecorder::writeRegion(const GlassImage& image, Rect region, int delayCs, bool exact) {
    const std::vector<uint32_t> colours = distinctColours(image, region);
    // The halving ends because a rectangle of 256 pixels or fewer cannot hold more than 256
    // colours. One that is split has a longer side of at least 17, so neither half is empty.
    if (exact && colours.size() > kMaxColours) {
        // Too many colours for one map: halve along the longer side. The first half shows at
        // once, the second carries the delay.
        Rect first = region;
        Rect second = region;
        if (region.width >= region.height) {
            // An odd side gives the extra pixel to the second half: 101 becomes 50 and 51.
            first.width = region.width / 2;
            second.left += first.width;
            second.width -= first.width;
        } else {
            first.height = region.height / 2;
            second.top += first.height;
            second.height -= first.height;
        }
        writeRegion(image, first, 0, true);
        writeRegion(image, second, delayCs, true);
        return;
    }
    writeImage(image, region, colours, delayCs);
}

void GifRecorder::writeImage(const GlassImage& image, Rect region,
                             const std::vector<uint32_t>& colours, int delayCs) {
    if (!error_.empty()) {
        return;
    }
    // Copied out before canvas_ changes, because image may be canvas_ itself when writePending
    // stretches a delay.
    std::vector<Rgb888> pixels;
    pixels.reserve(region.width * region.height);
    for (unsigned v = region.top; v < region.top + region.height; ++v) {
        for (unsigned u = region.left; u < region.left + region.width; ++u) {
            pixels.push_back(image.at(u, v));
        }
    }

    // Exact colours when they fit in one map, median cut otherwise.
    QuantizedPixels frame;
    if (colours.size() <= kMaxColours) {
        frame.palette.reserve(colours.size());
        std::transform(colours.begin(), colours.end(), std::back_inserter(frame.palette), unpacked);
        frame.indices.reserve(pixels.size());
        for (const Rgb888& colour : pixels) {
            // The search always finds an exact match, since colours was collected from this same
            // image and rectangle; the position doubles as the palette index.
            const auto at = std::lower_bound(colours.begin(), colours.end(), packed(colour));
            frame.indices.push_back(static_cast<uint8_t>(at - colours.begin()));
        }
    } else {
        frame = medianCut(pixels, kMaxColours);
    }

    // A delay of 0 is kept only between the parts of one picture.
    GraphicsControlBlock control{};
    // Earlier pixels must stay in place, because later frames redraw only a rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCs == 0 ? 0 : clampDelay(delayCs);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());

    const MapPointer map = makeMap(frame.palette);
    if (!map) {
        fail("write", E_GIF_ERR_NOT_ENOUGH_MEM);
        return;
    }
    // The control extension applies to the image that follows it, so it has to be written first.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension.data()) == GIF_ERROR ||
        EGifPutImageDesc(gif_, static_cast<int>(region.left), static_cast<int>(region.top),
                         static_cast<int>(region.width), static_cast<int>(region.height), false,
                         map.get()) == GIF_ERROR) {
        fail("write", gif_->Error);
        return;
    }
    for (unsigned row = 0; row < region.height; ++row) {
        GifPixelType* line = frame.indices.data() + row * region.width;
        if (EGifPutLine(gif_, line, static_cast<int>(region.width)) == GIF_ERROR) {
            fail("write", gif_->Error);
            return;
        }
    }

    std::size_t at = 0;
    for (unsigned v = region.top; v < region.top + region.height; ++v) {
        for (unsigned u = region.left; u < region.left + region.width; ++u) {
            // Stores the palette's colour, not the source's, because that is what a player now
            // shows. pixels was gathered in this same row order, so at walks the indices in step.
            canvas_.pixels[v * kGlassWidth + u] = frame.palette[frame.indices[at++]];
        }
    }
}

}  // namespace boardsim
