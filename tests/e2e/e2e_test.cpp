// SPDX-License-Identifier: MIT
// lcd_demo_sim as a process, as a newcomer runs it: exact standard output, exit status and the
// snapshots of the glass against the goldens. After an intended change of the pictures, run
// tools/update-goldens.sh and look at the new goldens before committing them.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "case_name.h"
#include "file_text.h"
#include "image_diff.h"
#include "panel_log.h"
#include "png_file.h"
#include "program_run.h"
#include "snapshot_files.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::describeDifference;
using testsupport::pngsIn;
using testsupport::ProgramRun;
using testsupport::readImage;
using testsupport::rgb565;
using testsupport::runProgram;
using testsupport::widen;

const fs::path kSource = LCD_SOURCE_DIR;
const fs::path kGoldens = kSource / "tests/e2e/golden";

const std::string kRule = std::string(56, '*') + "\r\n";
const std::string kStartAndDemoScreen =
    "bcm2835 init success !!! \r\n"
    "**********Init LCD**********\r\n"
    "LCD Show \r\n"
    "GUI Draw Line \r\n"
    "GUI Draw Rectangle \r\n"
    "GUI Draw Olympic Rings\r\n"
    "GUI Draw Realistic circles\r\n"
    "GUI Display String \r\n"
    "GUI Display Nummber \r\n"
    "show bmp\r\n";
const std::string kPictureDump = kRule +
                                 "file header information:\n"
                                 " FileSize         : 49206  \r\n"
                                 " Reserv1          : 0  \r\n"
                                 " Reserv2          : 0  \r\n"
                                 " FileOffset       : 54  \r\n" +
                                 kRule +
                                 "bitmap header information:\n"
                                 " DIBHeaderSize    : 40  \r\n"
                                 " ImageWidth       : 128  \r\n"
                                 " ImageHight       : 128  \r\n"
                                 " Planes           : 1  \r\n"
                                 " BPP              : 24  \r\n"
                                 " Compression      : 0  \r\n"
                                 " ImageSize        : 49152  \r\n"
                                 " XPPM             : 2835  \r\n"
                                 " YPPM             : 2835  \r\n"
                                 " CCT              : 0  \r\n"
                                 " ICC              : 0  \r\n";

// The boxes of the key map as corner points; a full box covers glass columns xStart - 1 to
// xEnd - 1 and rows yStart - 1 to yEnd - 2.
struct Box {
    const char* name;
    unsigned xStart, yStart, xEnd, yEnd;
    bool covers(unsigned u, unsigned v) const {
        return u + 1 >= xStart && u + 1 <= xEnd && v + 1 >= yStart && v + 2 <= yEnd;
    }
};
constexpr Box kBoxes[] = {
    {"UP", 40, 40, 60, 60},    {"DOWN", 40, 80, 60, 100}, {"LEFT", 20, 60, 40, 80},
    {"RIGHT", 60, 60, 80, 80}, {"PRESS", 40, 60, 60, 80}, {"K1", 95, 40, 120, 60},
    {"K2", 95, 60, 120, 80},   {"K3", 95, 80, 120, 100},
};

// A fresh working directory, with or without the picture, and an output folder inside it.
class DemoRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temporary_.path().empty());
        folder_ = temporary_.path();
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        out_ = folder_ / "out";
    }

    void withPicture() {
        fs::create_directories(folder_ / "pic");
        fs::copy_file(kSource / "pic/time.bmp", folder_ / "pic/time.bmp");
    }
    ProgramRun runSim(std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("BOARDSIM_OUT", out_.string());
        return runProgram(LCD_DEMO_SIM, {.folder = folder_.string(), .env = env});
    }
    void expectGolden(const std::string& snapshot, const std::string& golden) {
        const std::string diff =
            describeDifference(readImage(out_ / snapshot), readImage(kGoldens / golden));
        EXPECT_EQ(diff, "") << snapshot << " against golden " << golden
                            << " (tools/update-goldens.sh regenerates the goldens)";
    }

    // The default run's snapshots that have goldens of their own.
    void expectTheGoldens() {
        for (const auto& [snapshot, golden] : testsupport::kDefaultRunGoldens) {
            expectGolden(snapshot, golden);
        }
    }

    testsupport::TemporaryFolder temporary_{"lcd-e2e-"};
    fs::path folder_;
    fs::path out_;
};

TEST_F(DemoRun, DefaultRunPrintsTheStagesAndLeavesItsSnapshots) {
    withPicture();
    const ProgramRun run = runSim();

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, kStartAndDemoScreen + kPictureDump);
    EXPECT_THAT(run.err, Not(HasSubstr("note"))) << "the panel saw no protocol fault";
    EXPECT_EQ(pngsIn(out_),
              (std::set<std::string>{"01-demo-screen.png", "02-picture.png", "03-key-map.png",
                                     "04-UP-held.png", "05-DOWN-held.png", "06-LEFT-held.png",
                                     "07-RIGHT-held.png", "08-PRESS-held.png", "09-K1-held.png",
                                     "10-K2-held.png", "11-K3-held.png", "12-final.png"}));
    expectTheGoldens();
}

// Two runs at once into one folder: each snapshot is whole, one run's or the other's, and no
// temporary file is left.
TEST_F(DemoRun, ConcurrentRunsLeaveWholeSnapshots) {
    withPicture();
    auto first = std::async(std::launch::async, [this] { return runSim(); });
    const ProgramRun second = runSim();
    EXPECT_EQ(first.get().exitStatus, 0);
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    expectTheGoldens();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_)) {
        names.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = pngsIn(out_);
    expected.insert("report.txt");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(expected.size(), 13u);
}

// Every held snapshot is the key map with that one box solid blue.
TEST_F(DemoRun, EachHeldKeyShowsOnlyItsOwnBox) {
    withPicture();
    ASSERT_EQ(runSim().exitStatus, 0);
    const boardsim::GlassImage map = readImage(out_ / "03-key-map.png");
    int number = 4;  // the snapshots after the demo screen, the picture and the key map
    for (const Box& box : kBoxes) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d-%s-held.png", number++, box.name);
        boardsim::GlassImage want = map;
        for (unsigned v = 0; v < boardsim::kGlassHeight; ++v) {
            for (unsigned u = 0; u < boardsim::kGlassWidth; ++u) {
                if (box.covers(u, v)) {
                    want.pixels[v * boardsim::kGlassWidth + u] = {0, 0, 255};
                }
            }
        }
        EXPECT_EQ(describeDifference(readImage(out_ / name), want), "") << name;
    }
}

// The picture stands upright and unmirrored: glass (u, v) shows the file's pixel in column u of
// image row v (file row 127 - v), reduced to 16 bits and widened again.
TEST_F(DemoRun, PictureShowsTheFileUpright) {
    withPicture();
    ASSERT_EQ(runSim({{"BOARDSIM_KEYS", ""}}).exitStatus, 0);
    std::ifstream in(kSource / "pic/time.bmp", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), 54u + 128 * 128 * 3);

    boardsim::GlassImage want;
    for (unsigned v = 0; v < 128; ++v) {
        for (unsigned u = 0; u < 128; ++u) {
            const uint8_t* p = &file[54 + ((127 - v) * 128 + u) * 3];
            want.pixels[v * 128 + u] = widen(rgb565(p[2], p[1], p[0]));
        }
    }
    EXPECT_EQ(describeDifference(readImage(out_ / "02-picture.png"), want), "");
}

TEST_F(DemoRun, WithoutThePictureTheRunGoesOnToTheKeyPanel) {
    const ProgramRun run = runSim({{"BOARDSIM_KEYS", ""}});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, kStartAndDemoScreen + "Cann't open the file!\n");
    EXPECT_EQ(pngsIn(out_), (std::set<std::string>{"01-demo-screen.png", "02-picture.png",
                                                   "03-key-map.png", "04-final.png"}));
    EXPECT_EQ(describeDifference(readImage(out_ / "02-picture.png"),
                                 readImage(out_ / "01-demo-screen.png")),
              "")
        << "the demonstration screen stays";
    expectGolden("03-key-map.png", "key-map.png");
    expectGolden("04-final.png", "key-map.png");
}

struct StartupFailure {
    const char* name;
    const char* variable;
    const char* value;
    const char* out;  // what standard output starts with
};

class StartupFailureRun : public DemoRun, public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureRun, EndsWithStatusOneBeforeThePanel) {
    withPicture();
    const ProgramRun run =
        runSim({{GetParam().variable, GetParam().variable[9] == 'R' ? "0" : "1"}});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_THAT(run.out, StartsWith(GetParam().out));
    EXPECT_THAT(run.out, Not(HasSubstr("Init LCD")));
    EXPECT_FALSE(fs::exists(out_ / "01-demo-screen.png"));
}

INSTANTIATE_TEST_SUITE_P(Board, StartupFailureRun,
                         ::testing::Values(StartupFailure{"LibraryFails", "BOARDSIM_FAIL_INIT", "1",
                                                          "bcm2835 init failed  !!! \r\n"},
                                           StartupFailure{"NoRootRights", "BOARDSIM_ROOT", "0",
                                                          "bcm2835 init success !!! \r\n"}),
                         testsupport::CaseName{});

// The real program off a Raspberry Pi, without root rights so that it cannot map /dev/mem:
// its start-up fails and it ends with status 1.
TEST_F(DemoRun, RealProgramOffThePiFailsItsStartUp) {
    const std::string board = testsupport::fileText("/proc/device-tree/model");
    if (board.find("Raspberry Pi") != std::string::npos) {
        GTEST_SKIP() << "on a Raspberry Pi the real program can reach the board";
    }
    const fs::path program = folder_ / "lcd_demo";
    fs::copy_file(LCD_DEMO, program);
    const ProgramRun run =
        runProgram(program.string(), {.folder = folder_.string(), .unprivileged = true});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "bcm2835 init failed  !!! \r\n");
}

// pic/time.bmp is exactly what our generator paints.
TEST_F(DemoRun, PictureIsWhatTheGeneratorPaints) {
    const fs::path made = folder_ / "made.bmp";
    const ProgramRun run =
        runProgram(MAKE_PICTURE_PROGRAM, {.folder = folder_.string(), .args = {made.string()}});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::ifstream a(made, std::ios::binary), b(kSource / "pic/time.bmp", std::ios::binary);
    const std::string madeBytes{std::istreambuf_iterator<char>(a), {}};
    const std::string committed{std::istreambuf_iterator<char>(b), {}};
    EXPECT_TRUE(madeBytes == committed)
        << "run tools/make_picture/make_picture.sh and commit pic/time.bmp";
}

// A run's memory does not grow with its presses: each snapshot goes to its file and is let go.
TEST_F(DemoRun, ManyPressesTakeNoMoreMemoryThanAFew) {
    withPicture();
    const auto pressesOfK1 = [this](unsigned presses) {
        std::string script;
        for (unsigned press = 0; press < presses; ++press) {
            script += (press == 0 ? "K1@" : ",K1@") + std::to_string(300 + press * 20) + "+10";
        }
        fs::remove_all(out_);
        // A sanitizer build sets freed memory aside to catch late uses: not the run's own.
        const char* given = std::getenv("ASAN_OPTIONS");
        const std::string sanitizer =
            (given != nullptr && *given != '\0' ? std::string(given) + ":" : "") +
            "quarantine_size_mb=0";
        const ProgramRun run = runSim({{"BOARDSIM_KEYS", script}, {"ASAN_OPTIONS", sanitizer}});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // The demonstration screen, the picture, the key map, one per press and the final one.
        EXPECT_EQ(pngsIn(out_).size(), presses + 4);
        return run.peakMemoryKb;
    };
    const long few = pressesOfK1(10);
    const long many = pressesOfK1(1500);
    // A picture of the glass alone is 48 KiB: 1500 of them kept would be over 70 MiB.
    EXPECT_LT(many - few, 8 * 1024)
        << "peak resident set: " << few << " KiB with 10 presses, " << many << " KiB with 1500";
}

}  // namespace
