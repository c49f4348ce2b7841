// SPDX-License-Identifier: MIT
// lcd-show's pictures on the simulated board, run as a process: transparency over the
// background, a JPEG cut short shown with libjpeg's warning, a huge picture fitted, a FIFO
// refused at once.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "glass.h"
#include "panel_log.h"
#include "picture_writers.h"
#include "program_run.h"
#include "snapshot_files.h"
#include "temporary_folder.h"

namespace {

using testsupport::widen;

class LcdShowPicture : public ::testing::Test {
  protected:
    testsupport::ProgramRun show(const std::vector<std::string>& args) {
        std::filesystem::remove_all(folder_ / "out");
        return testsupport::runProgram(
            LCD_SHOW_SIM,
            {.folder = folder_.string(), .args = args, .env = {{"BOARDSIM_OUT", "out"}}});
    }
    boardsim::GlassImage finalGlass() { return testsupport::finalImage(folder_ / "out"); }
    // A w x h RGBA PNG of one colour.
    std::string png(const std::string& name, unsigned w, unsigned h, std::vector<uint8_t> rgba) {
        const std::string path = (folder_ / name).string();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels;
        for (unsigned i = 0; i < w * h; ++i) {
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
        EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
        return path;
    }
    testsupport::TemporaryFolder folder_{"lcd-show-picture-"};
};

TEST_F(LcdShowPicture, TransparencyShowsTheBackground) {
    const std::string clear = png("clear.png", 16, 16, {255, 255, 255, 0});
    auto run = show({clear, "--background", "00ff00"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(finalGlass().at(64, 64), widen(GREEN));
    // 50 % red over green: (128, 127, 0), as the panel's 16 of 31 and 31 of 63.
    const std::string halfRed = png("half-red.png", 16, 16, {255, 0, 0, 128});
    run = show({"--at", "10,10", halfRed, "--background", "00ff00"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const boardsim::GlassImage glass = finalGlass();
    EXPECT_EQ(glass.at(12, 12), widen(static_cast<Rgb565>(16 << 11 | 31 << 5)));
    EXPECT_EQ(glass.at(9, 12), widen(GREEN));
}

// Cut mid-scan: shown as far as it goes over the background, with libjpeg's warning; status 0.
TEST_F(LcdShowPicture, AJpegCutShortIsShownWithItsWarning) {
    picturetest::Pixels pixels = picturetest::plain(128, 128, 255, 0, 0);
    uint32_t noise = 7;
    for (uint8_t& byte : pixels.rgba) {  // texture, so that the scan is most of the file
        noise = noise * 1103515245 + 12345;
        byte = static_cast<uint8_t>(byte == 255 ? 235 + (noise >> 16) % 20 : (noise >> 16) % 20);
    }
    const std::string whole = (folder_ / "whole.jpg").string();
    picturetest::writeJpeg(whole, pixels, {.quality = 90});
    std::vector<uint8_t> bytes = picturetest::readBytes(whole);
    bytes.resize(bytes.size() / 2);
    const std::string cut = (folder_ / "cut.jpg").string();
    picturetest::writeBytes(cut, bytes);
    const auto run = show({cut, "--background", "0000ff"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("lcd-show: warning: " + cut +
                           ": libjpeg warned: Premature end of JPEG file; the rows it lacks are "
                           "left transparent"),
              std::string::npos)
        << run.err;
    const boardsim::GlassImage glass = finalGlass();
    EXPECT_EQ(glass.at(64, 127), widen(BLUE)) << "the background where the file has no rows";
    EXPECT_GT(glass.at(64, 2).r, 200) << "the rows it has";
}

// Fitted, a picture of 8192 x 8192 is decoded at the panel's size; at its own size it is too
// large to hold, and said so.
TEST_F(LcdShowPicture, AHugePictureIsShownFittedNotHeldWhole) {
    const std::string huge = (folder_ / "huge.png").string();
    picturetest::writeZeroPng(huge, 8192, 8192);
    auto run = show({huge, "--background", "0000ff"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const boardsim::GlassImage glass = finalGlass();
    EXPECT_EQ(glass.at(0, 0), widen(BLACK));
    EXPECT_EQ(glass.at(127, 127), widen(BLACK));
    run = show({"--at", "0,0", huge});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("huge.png: too large to hold at its own size (8192 x 8192"),
              std::string::npos)
        << run.err;
}

TEST_F(LcdShowPicture, AFifoIsRefusedAtOnce) {
    const std::string fifo = (folder_ / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto run = show({fifo});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("pipe.png: not a regular file"), std::string::npos) << run.err;
}

}  // namespace
