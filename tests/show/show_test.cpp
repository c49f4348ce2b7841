// SPDX-License-Identifier: MIT
// lcd-show on the simulated board, run as a process: what the panel shows after each kind of
// call, and the clear errors that leave the panel alone.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glass.h"
#include "panel_log.h"
#include "program_run.h"
#include "snapshot_files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::widen;

class LcdShow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lcd-show-test-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, which is why it needs writable data and
        // why pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    testsupport::ProgramRun show(const std::vector<std::string>& args) {
        fs::remove_all(folder_ / "out");
        return testsupport::runProgram(
            LCD_SHOW_SIM,
            {.folder = folder_.string(), .args = args, .env = {{"BOARDSIM_OUT", "out"}}});
    }
    // The picture the panel shows at the end of the run.
    boardsim::GlassImage finalGlass() { return testsupport::finalImage(folder_ / "out"); }
    // A 64 x 32 PNG: the left half green, the right half red.
    std::string greenRedPng() {
        const std::string path = (folder_ / "halves.png").string();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 64;
        image.height = 32;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(64 * 32 * 3);
        for (std::size_t i = 0; i < 64 * 32; ++i) {
            rgb[i * 3 + (i % 64 < 32 ? 1 : 0)] = 255;
        }
        EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0);
        return path;
    }
    fs::path folder_;
};

// A command for shell scripts: nothing on standard output; a start that fails says why on
// standard error.
TEST_F(LcdShow, StandardOutputStaysEmpty) {
    const auto shown = show({"--clear"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_EQ(shown.out, "");
    const auto failed = testsupport::runProgram(
        LCD_SHOW_SIM, {.folder = folder_.string(),
                       .args = {"--clear"},
                       .env = {{"BOARDSIM_OUT", "out"}, {"BOARDSIM_FAIL_INIT", "1"}}});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "lcd-show: the simulated board's start fails (BOARDSIM_FAIL_INIT=1)\n");
}

TEST_F(LcdShow, ClearFillsThePanelWithTheBackground) {
    const auto run = show({"--clear", "--background", "ff0000"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const boardsim::GlassImage glass = finalGlass();
    EXPECT_EQ(glass.at(0, 0), widen(RED));
    EXPECT_EQ(glass.at(127, 127), widen(RED));
}

TEST_F(LcdShow, ImageFittedOrAtAPosition) {
    const std::string png = greenRedPng();
    auto run = show({png});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    boardsim::GlassImage glass = finalGlass();
    // The 64 x 32 picture is doubled to 128 x 64 and centred, which leaves (128 - 64) / 2 = 32
    // rows free above and below. Row 64 therefore cuts through it, while row 20 shows the default
    // black background.
    EXPECT_EQ(glass.at(10, 64), widen(GREEN)) << "fitted: 128 x 64 from row 32";
    EXPECT_EQ(glass.at(120, 64), widen(RED));
    EXPECT_EQ(glass.at(64, 20), widen(BLACK));

    // At 100,-10 the picture covers columns 100 to 163 and rows -10 to 21, so the panel clips it
    // at the top and the right. Its red half would begin at column 132, off the glass; column 110
    // is its column 10, still green.
    run = show({"--at", "100,-10", png, "--background", "0000ff"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    glass = finalGlass();
    EXPECT_EQ(glass.at(99, 5), widen(BLUE));
    EXPECT_EQ(glass.at(110, 5), widen(GREEN));
    EXPECT_EQ(glass.at(110, 25), widen(BLUE)) << "below the picture's last row";
}

TEST_F(LcdShow, TextInItsColourAndSize) {
    const auto run =
        show({"--text", "Größe 20", "--text", "λ", "--size", "20", "--colour", "ffff00"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const boardsim::GlassImage glass = finalGlass();
    int yellow = 0;
    int between = 0;
    for (const boardsim::Rgb888& p : glass.pixels) {
        yellow += p == widen(YELLOW) ? 1 : 0;
        // Yellow is the text and black the default background, so any other colour has to come
        // from a blended edge.
        between += !(p == widen(YELLOW)) && !(p == widen(BLACK)) ? 1 : 0;
    }
    EXPECT_GT(yellow, 50);
    EXPECT_GT(between, 20) << "anti-aliased edges";
}

TEST_F(LcdShow, BacklightOffShowsBlack) {
    // The background is white so that a black pixel can only come from the backlight being off.
    auto run = show({"--clear", "--background", "ffffff", "--backlight", "off"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(finalGlass().at(64, 64), (boardsim::Rgb888{0, 0, 0}));
}

TEST_F(LcdShow, BadCallsAreClearErrorsBeforeTheBoardIsTouched) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    fs::create_directory(folder_ / "a-folder");
    // A FIFO without a writer: opening it to read would wait for one.
    ASSERT_EQ(::mkfifo((folder_ / "a-fifo").c_str(), 0600), 0);
    for (const Case& c :
         {Case{{}, 2, "nothing to show"},
          Case{{"--size", "0", "--text", "x"}, 2, "\"0\" is no value for --size"},
          Case{{"--colour", "red", "--text", "x"}, 2, "\"red\" is no value"},
          Case{{"--backlight", "dim"}, 2, "\"dim\" is no value for --backlight"},
          Case{{"--wobble"}, 2, "unknown option --wobble"},
          Case{{"--at", "1,2"}, 2, "--at places an IMAGE"},
          Case{{"a.png", "b.png"}, 2, "one IMAGE at a time"},
          Case{{"missing.png"}, 1, "missing.png: No such file or directory"},
          Case{{"a-folder"}, 1, "a-folder: not a regular file"},
          Case{{"--font", "none.ttf", "--text", "x"}, 1, "none.ttf"},
          Case{{"--font", "a-folder", "--text", "x"}, 1, "not a regular file"},
          Case{{"--font", "a-fifo", "--text", "x"}, 1, "a-fifo: not a regular file"},
          Case{{"--clear", "--text", "x"}, 2, "--clear shows the background alone"},
          Case{{"--clear", "a.png"}, 2, "--clear shows the background alone"},
          Case{{"--wrap", "--clear"}, 2, "--wrap and --align place --text"},
          Case{{"--align", "middle", "--text", "x"}, 2, "\"middle\" is no value"}}) {
        const auto run = show(c.args);
        EXPECT_EQ(run.exitStatus, c.status) << c.message;
        EXPECT_NE(run.err.find("lcd-show: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder_ / "out")) << c.message << ": the board was started";
    }
}

// The ranges of the numeric options, at and just beyond each end.
TEST_F(LcdShow, OptionRangesAreTakenToTheirEndsAndRefusedBeyond) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c :
         {Case{{"--text", "x", "--size", "1"}, 0}, Case{{"--text", "x", "--size", "1000"}, 0},
          Case{{"--text", "x", "--size", "0"}, 2}, Case{{"--text", "x", "--size", "1001"}, 2},
          Case{{"--clear", "--clock", "3814"}, 0}, Case{{"--clear", "--clock", "1000000000"}, 0},
          Case{{"--clear", "--clock", "3813"}, 2}, Case{{"--clear", "--clock", "1"}, 2},
          Case{{"--clear", "--clock", "1000000001"}, 2},
          Case{{"--at", "-32768,32767", "halves.png"}, 0},
          Case{{"--at", "-32769,0", "halves.png"}, 2},
          Case{{"--at", "0,32768", "halves.png"}, 2}}) {
        greenRedPng();
        const auto run = show(c.args);
        std::string call;
        for (const std::string& arg : c.args) {
            call += " " + arg;
        }
        EXPECT_EQ(run.exitStatus, c.status) << call << ": " << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("is no value for"), std::string::npos) << call << run.err;
        } else {
            EXPECT_EQ(run.err.find("slowest SPI clock"), std::string::npos) << call << run.err;
        }
    }
}

// Exact colours, not grey: each of red, green and blue in its own place of RGB565.
TEST_F(LcdShow, ColoursLandExactlyInRgb565) {
    // A full block covers its inside with the text's colour itself.
    const auto run =
        show({"--text", "\u2588", "--size", "60", "--colour", "20c040", "--background", "804020"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const boardsim::GlassImage glass = finalGlass();
    // 0x20, 0xc0, 0x40: red 4 of 31, green 48 of 63, blue 8 of 31.
    EXPECT_EQ(glass.at(20, 30), widen(4 << 11 | 48 << 5 | 8));
    // 0x80, 0x40, 0x20: 16, 16 and 4.
    EXPECT_EQ(glass.at(127, 127), widen(16 << 11 | 16 << 5 | 4));
}

// The README's own line is cut at the right edge: said on standard error, and --wrap mends it.
TEST_F(LcdShow, TextThatIsCutIsSaidAndWrapBreaksIt) {
    auto run = show({"--text", "Backup done", "--size", "20", "--colour", "00ff00"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("lcd-show: warning: the text does not fit on the panel and is cut"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    // Wrapped: two lines, nothing cut; aligned right, each line ends at the right margin.
    struct Rows {
        int from;
        int to;
    };
    for (const std::string align : {"left", "centre", "right"}) {
        run = show({"--text", "Backup done", "--size", "20", "--colour", "00ff00", "--wrap",
                    "--align", align});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "") << align;
        const boardsim::GlassImage glass = finalGlass();
        // The lines' boxes: rows 2 to 21 and 22 to 41 at 20 pixels a line.
        for (const Rows rows : {Rows{2, 22}, Rows{22, 42}}) {
            int left = 128;
            int right = -1;
            for (int y = rows.from; y < rows.to; ++y) {
                for (int x = 0; x < 128; ++x) {
                    if (!(glass.at(x, y) == widen(BLACK))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            ASSERT_LE(left, right) << align << ": an empty line at row " << rows.from;
            if (align == "left") {
                EXPECT_LE(left, 4) << "row " << rows.from;
            } else if (align == "right") {
                EXPECT_GE(right, 123) << "row " << rows.from;
            } else {
                // Side bearings and the rounding of the half: a few pixels either way.
                EXPECT_LE(std::abs(left - 2 - (125 - right)), 5) << "row " << rows.from;
            }
        }
    }
}

// A failed write of the usage that --help asks for is a failure: status 1 and why.
TEST_F(LcdShow, HelpThatCannotBeWrittenFails) {
    const fs::path full = folder_ / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make a full device node here (needs root): " << full;
    }
    struct Case {
        const char* redirection;
        const char* why;
    };
    for (const Case& c :
         {Case{"> \"$1\"", "No space left on device"}, Case{">&-", "Bad file descriptor"}}) {
        const auto run = testsupport::runProgram(
            "/bin/sh", {.folder = folder_.string(),
                        .args = {"-c", std::string("exec \"$0\" --help ") + c.redirection,
                                 LCD_SHOW_SIM, full.string()}});
        EXPECT_EQ(run.exitStatus, 1) << c.redirection << ": " << run.err;
        EXPECT_NE(run.err.find("lcd-show: cannot write the usage to standard output: " +
                               std::string(c.why)),
                  std::string::npos)
            << run.err;
    }
    const auto fine = show({"--help"});
    EXPECT_EQ(fine.exitStatus, 0);
    EXPECT_NE(fine.out.find("usage: lcd-show"), std::string::npos);
}

// A bitmap face is drawn at its own size, and lcd-show says which when it is not the one asked
// for: the 8-pixel cross of the fixture, its top row at the line's top, 2 pixels in.
TEST_F(LcdShow, BitmapFaceAtItsOwnSize) {
    const auto run = show({"--font", BITMAP_FACE, "--text", "A", "--colour", "ff0000"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("cross.bdf has no size 16: drawn at its size 8"), std::string::npos)
        << run.err;
    const boardsim::GlassImage glass = finalGlass();
    EXPECT_EQ(glass.at(2, 2), widen(RED));
    EXPECT_EQ(glass.at(3, 2), widen(BLACK));
    EXPECT_EQ(glass.at(9, 9), widen(RED));
    EXPECT_EQ(glass.at(5, 5), widen(RED));
    const auto asked = show({"--font", BITMAP_FACE, "--text", "A", "--size", "8"});
    EXPECT_EQ(asked.exitStatus, 0);
    EXPECT_EQ(asked.err, "");
}

// CJK with the default face comes from an installed face that has it: two characters draw two
// different glyphs, not the same missing-glyph box.
TEST_F(LcdShow, CjkShowsThroughAnInstalledFace) {
    ASSERT_EQ(show({"--text", "\u6771", "--size", "40"}).exitStatus, 0);
    const boardsim::GlassImage east = finalGlass();
    ASSERT_EQ(show({"--text", "\u4eac", "--size", "40"}).exitStatus, 0);
    const boardsim::GlassImage capital = finalGlass();
    int differ = 0;
    for (std::size_t i = 0; i < east.pixels.size(); ++i) {
        differ += east.pixels[i] == capital.pixels[i] ? 0 : 1;
    }
    EXPECT_GT(differ, 100);
}

// --rotate turns the fitted picture (128 x 64 from row 32: green left, red right) on the glass,
// all of it: where its halves land, worked out here for each turn.
TEST_F(LcdShow, RotateTurnsThePictureWhole) {
    struct Case {
        const char* degrees;
        int greenU, greenV, redU, redV;  // a point of each half on the glass
        bool wide;                       // the picture across the glass (else down it)
    };
    const std::string png = greenRedPng();
    for (const Case& c :
         {Case{"0", 10, 64, 120, 64, true}, Case{"90", 64, 10, 64, 120, false},
          Case{"180", 120, 64, 10, 64, true}, Case{"270", 64, 120, 64, 10, false}}) {
        SCOPED_TRACE(c.degrees);
        const auto run = show({"--rotate", c.degrees, png});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const boardsim::GlassImage glass = finalGlass();
        EXPECT_EQ(glass.at(c.greenU, c.greenV), widen(GREEN));
        EXPECT_EQ(glass.at(c.redU, c.redV), widen(RED));
        int lit = 0;
        for (unsigned v = 0; v < 128; ++v) {
            for (unsigned u = 0; u < 128; ++u) {
                const bool inside = (c.wide ? v : u) >= 32 && (c.wide ? v : u) < 96;
                lit += inside && !(glass.at(u, v) == widen(BLACK)) ? 1 : 0;
                if (!inside) {
                    ASSERT_EQ(glass.at(u, v), widen(BLACK)) << u << ", " << v;
                }
            }
        }
        EXPECT_EQ(lit, 128 * 64) << "every pixel of the picture on the glass";
    }
}

// --off puts the panel to sleep and --on wakes it, with nothing drawn and no reset pulse: the
// trace ends with their commands (a fresh simulated board starts with the reset line low, and
// the registers are set again when it is let out) and holds no memory write.
TEST_F(LcdShow, OffAndOnSwitchThePanelAlone) {
    struct Case {
        const char* option;
        std::vector<std::string> commands;
        bool dark;
    };
    for (const Case& c : {Case{"--off", {"28", "10"}, true}, Case{"--on", {"11", "29"}, false}}) {
        SCOPED_TRACE(c.option);
        fs::remove_all(folder_ / "out");
        const auto run = testsupport::runProgram(
            LCD_SHOW_SIM, {.folder = folder_.string(),
                           .args = {c.option},
                           .env = {{"BOARDSIM_OUT", "out"}, {"BOARDSIM_TRACE", "trace.txt"}}});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> commands;
        std::ifstream trace(folder_ / "trace.txt");
        for (std::string line; std::getline(trace, line);) {
            const std::size_t space = line.find(' ');
            commands.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()), c.commands);
        for (const std::string& command : commands) {
            EXPECT_FALSE(command.starts_with("2C") || command.starts_with("reset")) << command;
        }
        const boardsim::GlassImage glass = finalGlass();
        EXPECT_EQ(glass.at(64, 64) == (boardsim::Rgb888{0, 0, 0}), c.dark);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--off", "--on"},
                                                 {"--on", "--clear"},
                                                 {"--off", "a.png"},
                                                 {"--off", "--backlight", "on"},
                                                 {"--rotate", "90", "--off"}}) {
        const auto run = show(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("--off and --on switch the panel alone"), std::string::npos)
            << run.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--rotate", "45", "--clear"}, {"--rotate", "90"}}) {
        const auto run = show(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("--rotate"), std::string::npos) << run.err;
    }
}

}  // namespace
