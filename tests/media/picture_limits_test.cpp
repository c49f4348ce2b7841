// SPDX-License-Identifier: MIT
// What a picture file may cost: a small file of huge dimensions is decoded at the size it is
// drawn at, within a memory limit that fits a board of 512 MB (checked in a child process under
// RLIMIT_AS); running out of memory is an error message, not an abort; the limits on pixels are
// exact; a FIFO or a device is refused at once, never waited on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "canvas_image.h"
#include "picture_writers.h"
#include "temporary_folder.h"

namespace {

using namespace picturetest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false;  // the sanitizer reserves terabytes
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// The address space the process holds now, in bytes.
uint64_t addressSpace() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
uint64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// The status of a child whose address-space limit is not enforced (qemu-user ignores it).
constexpr int kNoLimitHere = 77;

// Runs `work` in a child whose address space may grow by at most `extraBytes` (0: no limit),
// killed after 60 s; its exit status, or 128 + the signal that ended it.
int inChild(uint64_t extraBytes, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        if (extraBytes > 0) {
            const rlimit limit{static_cast<rlim_t>(addressSpace() + extraBytes), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(99);
            }
            if (void* probe = std::malloc(static_cast<std::size_t>(extraBytes + (64u << 20)));
                probe != nullptr) {
                std::free(probe);
                ::_exit(kNoLimitHere);
            }
        }
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The big files, each written when a test first asks for it and kept for the suite (under
// qemu-user each takes seconds to write).
class PictureLimits : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const std::string& name) {
        if (folder_ == nullptr) {
            folder_ = new testsupport::TemporaryFolder("media-limits-");
        }
        const std::string file = (*folder_ / name).string();
        if (std::filesystem::exists(file)) {
            return file;
        }
        if (name == "zeros.png") {
            writeZeroPng(file, 8192, 8192);
        } else if (name == "big.jpg") {
            writeJpeg(file, plain(8192, 8192, 200, 40, 90), {.quality = 50});
        } else if (name == "progressive.jpg") {
            writeJpeg(file, plain(8192, 8192, 200, 40, 90), {.quality = 50, .progressive = true});
        } else if (name == "sparse.bmp") {
            // A 24-bit BMP whose pixels are a hole in the file: 201 MB that take no disk.
            writeBytes(file, bmpBytes({.width = 8192, .height = 8192, .bits = 24}));
            EXPECT_EQ(::truncate(file.c_str(), 54 + 8192LL * 8192 * 3), 0);
        }
        return file;
    }
    static testsupport::TemporaryFolder* folder_;
};
testsupport::TemporaryFolder* PictureLimits::folder_ = nullptr;

// A 1-bit BMP of w x h whose rows are all there: pixels cost 1/8 byte each on disk.
std::string oneBitBmp(const std::string& path, int32_t w, int32_t h) {
    BmpSpec spec{.width = w, .height = h, .bits = 1, .palette = {0x000000, 0xFFFFFF}};
    writeBytes(path, bmpBytes(spec));
    const uint64_t stride = (static_cast<uint64_t>(w) + 31) / 32 * 4;
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(14 + 40 + 8 + stride * h)), 0);
    return path;
}

// Reduced by a whole factor, never below what the canvas shows, and within 48 MB more than the
// process held before: its peak resident set says so (under the sanitizers too), and where it
// can be used an address-space limit enforces it. Each file is read in a child of its own.
TEST_F(PictureLimits, HugeSmallFilesAreReadReducedWithinLittleMemory) {
    constexpr uint64_t kAllowed = 48ull << 20;
    for (const char* name : {"zeros.png", "big.jpg", "sparse.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = path(name);  // written here, not in the child
        const auto readFitted = [&] {
            const uint64_t before = statusBytes("VmRSS:");
            media::Picture picture;
            const std::string error = media::readPicture(file, picture, media::kFittedToCanvas);
            Canvas canvas(BLUE);
            media::drawFitted(canvas, picture);
            if (!error.empty() || canvas.at(64, 64) == BLUE) {
                return 1;
            }
            if (picture.fileWidth != 8192 || picture.fileHeight != 8192 || picture.width < 128 ||
                picture.width >= 256 || picture.height != picture.width || !picture.whole()) {
                return 2;
            }
            return statusBytes("VmHWM:") - before < kAllowed ? 0 : 3;
        };
        int status = inChild(kAddressSpaceLimitWorks ? kAllowed : 0, readFitted);
        if (status == kNoLimitHere) {
            status = inChild(0, readFitted);  // the peak alone says it
        }
        EXPECT_EQ(status, 0) << "1: not read; 2: not 8192 x 8192 reduced to 128 to 255 a side; "
                                "3: its peak grew by 48 MB or more";
    }
}

TEST_F(PictureLimits, RunningOutOfMemoryIsAnErrorThatNamesTheFile) {
    if (!kAddressSpaceLimitWorks) {
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    }
    const std::string zeros = path("zeros.png");
    // At its own size an 8192 x 8192 picture is refused by its size; 4096 x 4096 (64 MB) is
    // held, when the memory is there.
    const std::string big = path("4096.png");
    writeZeroPng(big, 4096, 4096);
    const int status = inChild(16ull << 20, [&] {
        media::Picture picture;
        const std::string error = media::readPicture(big, picture);
        return error == big + ": not enough memory to decode it" && picture.rgba.empty() ? 0 : 1;
    });
    if (status == kNoLimitHere) {
        GTEST_SKIP() << "the address-space limit is not enforced here";
    }
    EXPECT_EQ(status, 0);
}

// 8192 x 8192 at 4:2:0 holds 192 MB of coefficients, whatever the scale it is decoded at.
TEST_F(PictureLimits, AProgressiveJpegBeyondTheWorkLimitIsRefusedByName) {
    media::Picture picture;
    const std::string file = path("progressive.jpg");
    EXPECT_EQ(media::readPicture(file, picture, media::kFittedToCanvas),
              file +
                  ": decoding it takes more than 128 MB (a progressive or multi-scan JPEG of this "
                  "size holds all its coefficients)");
    EXPECT_TRUE(picture.rgba.empty());
    // One of 4096 x 4096 holds 48 MB of coefficients: read, reduced.
    const std::string within = path("progressive-4096.jpg");
    writeJpeg(within, plain(4096, 4096, 200, 40, 90), {.quality = 50, .progressive = true});
    ASSERT_EQ(media::readPicture(within, picture, media::kFittedToCanvas), "");
    EXPECT_EQ(picture.fileWidth, 4096u);
    EXPECT_EQ(picture.width, 128u);
}

// The limits hold exactly: the largest allowed size is read, one pixel more is refused.
TEST(PictureSizeLimits, AreExact) {
    testsupport::TemporaryFolder folder("media-limits-");
    struct Case {
        int32_t w, h;
        media::ReadFor readFor;
        std::string error;  // after "FILE: "; "" when read
    };
    const std::vector<Case> cases = {
        {8192, 8192, media::kFittedToCanvas, ""},
        {8193, 8192, media::kFittedToCanvas,
         "too large a picture: 8193 x 8192 (at most 67108864 pixels)"},
        {65535, 1, media::kFittedToCanvas, ""},
        {65536, 1, media::kFittedToCanvas,
         "too large a picture: 65536 x 1 (at most 65535 pixels a side)"},
        {4096, 4096, {}, ""},
        {4097,
         4096,
         {},
         "too large to hold at its own size (4097 x 4096, at most 16777216 pixels); fitted or "
         "filled it can be shown"},
        {4097, 4096, media::kFittedToCanvas, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::string file = oneBitBmp((folder / "limit.bmp").string(), c.w, c.h);
        media::Picture picture;
        const std::string error = media::readPicture(file, picture, c.readFor);
        EXPECT_EQ(error, c.error.empty() ? "" : file + ": " + c.error);
        EXPECT_EQ(picture.fileWidth, c.error.empty() ? static_cast<unsigned>(c.w) : 0u);
    }
    // The same words for a PNG beyond libpng's own default limit of a million.
    const std::string wide = (folder / "wide.png").string();
    writeZeroPng(wide, 1000001, 1);
    media::Picture picture;
    EXPECT_EQ(media::readPicture(wide, picture, media::kFittedToCanvas),
              wide + ": too large a picture: 1000001 x 1 (at most 65535 pixels a side)");
}

// O_NONBLOCK: a FIFO with no writer is refused at once (the child is killed after 60 s if not).
TEST(PictureFiles, AFifoOrADeviceIsRefusedWithoutWaiting) {
    testsupport::TemporaryFolder folder("media-fifo-");
    const std::string fifo = (folder / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(file);
        const int status = inChild(0, [&] {
            media::Picture picture;
            return media::readPicture(file, picture) == file + ": not a regular file" ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << (status == 128 + SIGALRM ? "waited in open()" : "");
    }
}

}  // namespace
