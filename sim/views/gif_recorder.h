// SPDX-License-Identifier: MIT
// Records what the glass shows as an animated GIF in virtual time: the glass is sampled at a
// steady virtual rate, a frame is kept whenever it changed, and each frame is shown for as
// long as it stood in virtual time. The last frame is the glass at the end of the run.
//
// Frames carry only the rectangle that changed (disposal "leave in place") with a colour map of
// their own. A rectangle with at most 256 colours is stored exactly. One with more colours is
// reduced to 256 by median cut, except at the end of the run: the final frame is split into
// smaller rectangles until each has at most 256 colours, so the last picture of a recording
// always equals the final snapshot pixel for pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "glass.h"

struct GifFileType;

namespace boardsim {

class GifRecorder {
  public:
    // 2 centiseconds: the shortest frame delay that common players honour.
    static constexpr uint64_t kSampleIntervalNs = 20'000'000;
    // How long the final picture stands after the end of the run before a player loops.
    static constexpr int kFinalHoldCs = 300;

    GifRecorder() = default;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;
    ~GifRecorder();

    // Starts the recording on out, which stays owned by the caller and is closed by it after
    // finish or abandon; name is the file's, for messages. False with error filled when the
    // start cannot be written.
    bool open(std::FILE* out, const std::string& name, std::string& error);
    bool isOpen() const { return gif_ != nullptr; }

    // Whether the glass is to be sampled at virtual time ns.
    bool due(uint64_t ns) const { return isOpen() && ns >= nextSampleNs_; }
    // The glass at virtual time ns; becomes a frame if it differs from the last one sampled.
    void sample(uint64_t ns, const GlassImage& glass);
    // Ends the recording with the glass at the end of the run. False with error filled when
    // anything could not be written.
    bool finish(uint64_t ns, const GlassImage& glass, std::string& error);

    // Ends a recording of a run that never came to its end, writing nothing more.
    void abandon();

    unsigned framesWritten() const { return framesWritten_; }

    struct Rect {
        unsigned left, top, width, height;
    };

  private:
    // The delay of a frame that stands until virtual time ns (and extraCs after it): the time
    // rounded to centiseconds less what the frames before were given, so that the delays add
    // up exactly; 0 for a frame that does not stand at all, else at least the shortest delay.
    int delayUntil(uint64_t ns, int extraCs = 0);
    void writePending(int delayCs, bool exact);
    void writeRegion(const GlassImage& image, Rect region, int delayCs, bool exact);
    void writeImage(const GlassImage& image, Rect region, const std::vector<uint32_t>& colours,
                    int delayCs);
    void fail(const std::string& what, int gifError);
    static int put(GifFileType* gif, const unsigned char* bytes, int length);

    GifFileType* gif_ = nullptr;
    std::FILE* out_ = nullptr;
    int writeFailure_ = 0;  // the error number of the first write that failed
    std::string path_;
    std::string error_;
    uint64_t nextSampleNs_ = 0;
    bool havePending_ = false;
    GlassImage pending_{};
    int64_t accountedCs_ = 0;  // the time in centiseconds up to which frames were given delays
    // What a player shows after the frames written so far.
    bool haveCanvas_ = false;
    GlassImage canvas_{};
    unsigned framesWritten_ = 0;
};

}  // namespace boardsim
