// SPDX-License-Identifier: MIT
#include "gif_recorder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "colour_quantizer.h"
#include "gif_reader.h"
#include "output_file.h"
#include "temporary_folder.h"

namespace boardsim {
namespace {

// The recorder's times are nanoseconds; this is one millisecond of them.
constexpr uint64_t kMs = 1'000'000;

GlassImage filled(Rgb888 colour) {
    GlassImage image;
    image.pixels.fill(colour);
    return image;
}

// Every pixel a colour of its own.
GlassImage gradient(uint8_t blue) {
    // u * 2 and v * 2 run from 0 to 254 without repeating, which gives 128 * 128 = 16384 colours,
    // far more than the 256 of one GIF colour map. blue is the same everywhere and tells two
    // gradients apart.
    GlassImage image;
    for (unsigned v = 0; v < kGlassHeight; ++v) {
        for (unsigned u = 0; u < kGlassWidth; ++u) {
            image.pixels[v * kGlassWidth + u] = {static_cast<uint8_t>(u * 2),
                                                 static_cast<uint8_t>(v * 2), blue};
        }
    }
    return image;
}

// Takes the image by value, so the caller's picture stays as it was and can serve as the previous
// frame. The box has to lie within the glass.
GlassImage withBox(GlassImage image, unsigned left, unsigned top, unsigned size, Rgb888 colour) {
    for (unsigned v = top; v < top + size; ++v) {
        for (unsigned u = left; u < left + size; ++u) {
            image.pixels[v * kGlassWidth + u] = colour;
        }
    }
    return image;
}

class GifRecorderTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ =
            (folder_ /
             (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".gif"))
                .string();
        std::string error;
        ASSERT_TRUE(file_.open(path_, error)) << error;
        ASSERT_TRUE(recorder_.open(file_.stream(), path_, error)) << error;
    }

    // Keeps the order the output needs: finish writes what is still pending, commit completes the
    // file, and only then is it read back by its path.
    std::vector<viewstest::ShownImage> finishAndRead(uint64_t ns, const GlassImage& glass) {
        std::string error;
        EXPECT_TRUE(recorder_.finish(ns, glass, error)) << error;
        EXPECT_TRUE(file_.commit(error)) << error;
        std::vector<viewstest::ShownImage> images;
        EXPECT_TRUE(viewstest::readGif(path_, images, error)) << error;
        return images;
    }

    // Members are destroyed in reverse order: the recorder goes before the file whose stream it
    // writes to, and the folder goes last.
    testsupport::TemporaryFolder folder_{"gif-recorder-"};
    std::string path_;
    OutputFile file_;
    GifRecorder recorder_;
};

const Rgb888 kWhite{255, 255, 255};
const Rgb888 kRed{255, 0, 0};
const Rgb888 kBlue{0, 0, 255};

TEST_F(GifRecorderTest, KeepsAFramePerChangeWithItsVirtualDuration) {
    const GlassImage white = filled(kWhite);
    const GlassImage box = withBox(white, 40, 50, 20, kRed);
    recorder_.sample(0, white);
    // Same picture as before, so no frame comes from it; white simply stands on until the change
    // at 40 ms.
    recorder_.sample(20 * kMs, white);
    recorder_.sample(40 * kMs, box);
    recorder_.sample(100 * kMs, box);
    const GlassImage last = withBox(box, 0, 0, 4, kBlue);

    const auto frames = viewstest::shownFrames(finishAndRead(500 * kMs, last));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(recorder_.framesWritten(), 3u);
    EXPECT_EQ(frames[0].picture, white);
    // White stands from 0 to 40 ms, which is 4 centiseconds. The box follows from 40 ms to the end
    // at 500 ms, which is 46.
    EXPECT_EQ(frames[0].delayCs, 4);
    EXPECT_EQ(frames[1].picture, box);
    EXPECT_EQ(frames[1].delayCs, 46);
    // Only the rectangle that changed is stored.
    EXPECT_EQ(frames[1].left, 40u);
    EXPECT_EQ(frames[1].top, 50u);
    EXPECT_EQ(frames[1].width, 20u);
    EXPECT_EQ(frames[1].height, 20u);
    EXPECT_EQ(frames[2].picture, last);
    // The last picture first appears at the end of the run, so its delay is the final hold alone.
    EXPECT_EQ(frames[2].delayCs, GifRecorder::kFinalHoldCs);
}

// Delays are the virtual times rounded to centiseconds, each at least the shortest a player
// honours and at most what a frame can hold, and they add up exactly to the run and the hold.
TEST(GifRecorderDelays, RoundedAndAddingUpExactly) {
    const testsupport::TemporaryFolder folder("gif-delays-");
    const std::string path = (folder / "delays.gif").string();
    const GlassImage white = filled(kWhite);
    const GlassImage box = withBox(white, 10, 10, 10, kRed);
    const GlassImage other = withBox(white, 50, 50, 10, kBlue);
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, GlassImage>> samples;
        uint64_t endNs;
        GlassImage final;
        std::vector<int> delays;  // of the pictures that stand
    };
    // First case: 45 ms rounds up to 5 cs, and the box gets the other 5 of 10 cs plus a hold of
    // 300, so 305. Second: the box would stand 1 cs, is raised to the minimum of 2, and the hold
    // gives that one back, 299. Third: 700000 ms are 70000 cs, split into 65533 and 4467.
    const std::vector<Case> cases{
        {"rounded, not truncated", {{0, white}, {45 * kMs, box}}, 100 * kMs, box, {5, 305}},
        {"a change just before the end",
         {{0, white}, {20 * kMs, box}},
         30 * kMs,
         other,
         {2, 2, 299}},
        {"longer than a frame can hold",
         {{0, white}},
         700'000 * kMs,
         box,
         {65533, 4467, GifRecorder::kFinalHoldCs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile file;
        GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        ASSERT_TRUE(recorder.open(file.stream(), path, error)) << error;
        for (const auto& [ns, glass] : c.samples) {
            recorder.sample(ns, glass);
        }
        ASSERT_TRUE(recorder.finish(c.endNs, c.final, error)) << error;
        ASSERT_TRUE(file.commit(error)) << error;
        std::vector<viewstest::ShownImage> images;
        ASSERT_TRUE(viewstest::readGif(path, images, error)) << error;
        std::vector<int> delays;
        int total = 0;
        for (const viewstest::ShownImage& image : viewstest::shownFrames(images)) {
            delays.push_back(image.delayCs);
            total += image.delayCs;
        }
        EXPECT_EQ(delays, c.delays);
        // Adding half a centisecond before dividing rounds to the nearest: 100 ms gives 105 / 10 =
        // 10. The total is checked apart from the list because rounding each delay by itself could
        // drift from the length of the run.
        EXPECT_EQ(total,
                  static_cast<int>((c.endNs + 5 * kMs) / (10 * kMs)) + GifRecorder::kFinalHoldCs);
        EXPECT_EQ(images.back().picture, c.final);
    }
}

// The parts of a final picture split for its colours show at once, all but the last: no
// half-drawn picture stands.
TEST_F(GifRecorderTest, ASplitFinalPictureStandsOnlyWhole) {
    recorder_.sample(0, filled(kWhite));
    const GlassImage many = gradient(0);
    // The end at 1235.5 ms rounds to 124 cs, the delay expected of the white picture. The gradient
    // has too many colours for one image, so it arrives in several parts.
    const auto images = finishAndRead(1235 * kMs + 500'000, many);
    ASSERT_GT(images.size(), 3u);
    EXPECT_EQ(images.front().delayCs, 124);
    // Leaves out the first image, which is the white picture, and the last one, which carries the
    // hold.
    for (std::size_t at = 1; at + 1 < images.size(); ++at) {
        EXPECT_EQ(images[at].delayCs, 0) << "part " << at;
    }
    EXPECT_EQ(images.back().delayCs, GifRecorder::kFinalHoldCs);
    EXPECT_EQ(images.back().picture, many);
}

TEST_F(GifRecorderTest, SamplesAtASteadyVirtualRate) {
    EXPECT_TRUE(recorder_.due(0));
    // The next sample is due one interval after this one, counted from 5 ms and not from a grid
    // that starts at 0. Before the first sample the recorder is due at once.
    recorder_.sample(5 * kMs, filled(kWhite));
    EXPECT_FALSE(recorder_.due(5 * kMs + GifRecorder::kSampleIntervalNs - 1));
    EXPECT_TRUE(recorder_.due(5 * kMs + GifRecorder::kSampleIntervalNs));
}

TEST_F(GifRecorderTest, AnUnchangedEndAddsNoFrame) {
    const GlassImage white = filled(kWhite);
    recorder_.sample(0, white);
    const auto frames = viewstest::shownFrames(finishAndRead(300 * kMs, white));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].picture, white);
    // The only frame covers the whole run, 300 ms or 30 cs, and takes the final hold on top, as no
    // new picture comes to carry it.
    EXPECT_EQ(frames[0].delayCs, 30 + GifRecorder::kFinalHoldCs);
}

// However the run went, the last picture of the recording is the final glass exactly.
struct FinalCase {
    const char* name;
    std::vector<GlassImage> samples;  // 20 ms apart
    GlassImage final;
};

TEST(GifRecorderFinal, LastPictureEqualsTheFinalGlass) {
    const testsupport::TemporaryFolder folder("gif-final-");
    const std::string path = (folder / "final.gif").string();
    const GlassImage many = gradient(0);
    const std::vector<FinalCase> cases{
        {"few colours", {filled(kWhite)}, withBox(filled(kWhite), 90, 90, 30, kBlue)},
        {"final with a colour per pixel", {filled(kWhite)}, many},
        // The middle frame has too many colours and is reduced; the last one changes only a
        // corner, so what was reduced must be mended.
        {"after a reduced frame",
         {filled(kWhite), gradient(7)},
         withBox(gradient(7), 0, 0, 2, kRed)},
    };
    for (const FinalCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OutputFile file;
        GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        ASSERT_TRUE(recorder.open(file.stream(), path, error)) << error;
        uint64_t ns = 0;
        for (const GlassImage& sample : testCase.samples) {
            recorder.sample(ns, sample);
            // Also advances after the last sample, so finish comes one interval later and that
            // sample has time to stand.
            ns += GifRecorder::kSampleIntervalNs;
        }
        ASSERT_TRUE(recorder.finish(ns, testCase.final, error)) << error;
        ASSERT_TRUE(file.commit(error)) << error;
        std::vector<viewstest::ShownImage> images;
        ASSERT_TRUE(viewstest::readGif(path, images, error)) << error;
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images.back().picture, testCase.final);
        // At least, not exactly: when the final glass adds no new picture, the hold is added to
        // the time the last one already stood.
        EXPECT_GE(images.back().delayCs, GifRecorder::kFinalHoldCs);
    }
}

TEST_F(GifRecorderTest, AFrameWithTooManyColoursIsReducedCloseToIt) {
    const GlassImage many = gradient(100);
    recorder_.sample(0, many);
    // White replaces the gradient after one interval and is also the final glass, so exactly two
    // frames stand and the first is the reduced one.
    recorder_.sample(GifRecorder::kSampleIntervalNs, filled(kWhite));
    const auto frames =
        viewstest::shownFrames(finishAndRead(GifRecorder::kSampleIntervalNs * 2, filled(kWhite)));
    ASSERT_EQ(frames.size(), 2u);
    std::set<uint32_t> colours;
    int worst = 0;
    for (std::size_t at = 0; at < many.pixels.size(); ++at) {
        const Rgb888 shown = frames[0].picture.pixels[at];
        const Rgb888 real = many.pixels[at];
        // Packs the three channels into one number, so the set counts distinct colours.
        colours.insert(static_cast<uint32_t>(shown.r << 16 | shown.g << 8 | shown.b));
        worst = std::max({worst, std::abs(shown.r - real.r), std::abs(shown.g - real.g),
                          std::abs(shown.b - real.b)});
    }
    EXPECT_LE(colours.size(), 256u);
    // The largest difference in a single channel of any pixel, out of 255. Together with the
    // colour count it shows that the palette is spread over the picture and not spent on one part
    // of it.
    EXPECT_LE(worst, 16);
}

// A stream whose every write fails as on a full disk.
std::FILE* fullStream() {
    // The empty braces leave the read, seek and close functions null, which fopencookie accepts;
    // only writing is replaced.
    cookie_io_functions_t full{};
    full.write = [](void*, const char*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    std::FILE* stream = fopencookie(nullptr, "w", full);
    if (stream != nullptr) {
        // Without a buffer each write reaches the failing function at once. A buffered stream
        // would accept the first bytes and report the error only when flushed.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

TEST(GifRecorderOpen, AStartThatCannotBeWrittenIsAnErrorNamingIt) {
    // Declared before the recorder and so destroyed after it; the stream is still open for as long
    // as the recorder exists.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(fullStream(), std::fclose);
    ASSERT_NE(full, nullptr);
    GifRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.open(full.get(), "/some-folder/run.gif", error));
    EXPECT_NE(error.find("/some-folder/run.gif: No space left on device"), std::string::npos)
        << error;
    // A recorder that was opened is due at 0, so this shows that a failed open leaves it asking
    // for no samples.
    EXPECT_FALSE(recorder.due(0));
}

TEST(MedianCut, KeepsFewColoursExactlyAndMapsEachPixelToItsOwn) {
    // Six pixels but four distinct colours, exactly the number asked for, so nothing has to be
    // merged.
    const std::vector<Rgb888> pixels{kRed, kBlue, kWhite, kRed, {1, 2, 3}, kBlue};
    const QuantizedPixels result = medianCut(pixels, 4);
    ASSERT_EQ(result.palette.size(), 4u);
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        // Goes through the index of each pixel, so the test doesn't depend on the order of the
        // palette.
        EXPECT_EQ(result.palette[result.indices[at]], pixels[at]) << at;
    }
}

}  // namespace
}  // namespace boardsim
