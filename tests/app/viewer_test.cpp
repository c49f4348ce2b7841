// SPDX-License-Identifier: MIT
// The picture viewer with files made here: header dump, pixel stream, glass, result, errors.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "LCD_BMP.h"
#include "board_fixture.h"
#include "case_name.h"
#include "panel_log.h"
#include "temporary_folder.h"

using boardsim::command::kMemoryAccessControl;
using boardsim::command::kMemoryWrite;
using testsupport::BoardTest;
using testsupport::PanelCommand;
using testsupport::panelCommands;
using testsupport::pixelsWritten;
using testsupport::rgb565;
using testsupport::widen;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A BMP file: the two headers, then pixelBytes bytes of a varied pattern.
struct BmpFile {
    int32_t width = 128;
    int32_t height = 128;
    uint16_t bpp = 24;
    uint32_t offset = 54;
    std::size_t pixelBytes = 128 * 128 * 3;
};
std::vector<uint8_t> encode(const BmpFile& f) {
    std::vector<uint8_t> out{'B', 'M'};
    put32(out, static_cast<uint32_t>(54 + f.pixelBytes));
    put32(out, 0);
    put32(out, f.offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(f.width));
    put32(out, static_cast<uint32_t>(f.height));
    put16(out, 1);
    put16(out, f.bpp);
    for (uint32_t field : {0u, static_cast<uint32_t>(f.pixelBytes), 2835u, 2835u, 0u, 0u}) {
        put32(out, field);
    }
    for (std::size_t i = 0; i < f.pixelBytes; ++i) {
        out.push_back(static_cast<uint8_t>(i * 37 + i / 256 * 11 + 5));
    }
    return out;
}

// What the file's pixels should become: bpp / 8 bytes each, from the pixel offset on, in file
// order, the first three being blue, green and red.
std::vector<Rgb565> expectedStream(const std::vector<uint8_t>& file, uint32_t offset,
                                   std::size_t bytesPerPixel, std::size_t count) {
    std::vector<Rgb565> pixels;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = offset + k * bytesPerPixel;
        const uint8_t b = file[at], g = file[at + 1], r = file[at + 2];
        pixels.push_back(rgb565(r, g, b));
    }
    return pixels;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

enum class Kind { File, Directory, Missing, Fifo, Device, SymlinkLoop };

struct ViewerCase {
    const char* name;
    Kind kind;
    std::vector<uint8_t> bytes;
    int result;
    bool dump;
    // A substring of the one line on standard error, which also names the file; after a short
    // read of the pixels, the whole reason after the prefix and the file name. "" means none.
    const char* stderrText;
    std::size_t pixels;  // pixels expected in the stream; none when no window is opened
    bool streams;        // whether the viewer switches scan way and opens its window
};

std::vector<uint8_t> bmp(BmpFile f) {
    return encode(f);
}
std::vector<uint8_t> firstBytes(std::size_t n) {
    std::vector<uint8_t> all = encode({});
    all.resize(n);
    return all;
}

constexpr const char* kShortRead = "get bmpdata:\r\n: ";
constexpr const char* kCannotOpen = "Cann't open the file!\n";

std::vector<ViewerCase> viewerCases() {
    return {
        {"Rgb24Whole", Kind::File, bmp({}), BMP_SHOWN, true, "", 16384, true},
        {"Rgb32FourthByteSkipped", Kind::File, bmp({.bpp = 32, .pixelBytes = 128 * 128 * 4}),
         BMP_SHOWN, true, "", 16384, true},
        // 5 pixels of 3 bytes leave a row of 15 bytes; its padding byte is read as pixel data.
        {"RowsNotMultipleOfFour", Kind::File, bmp({.width = 5, .height = 3, .pixelBytes = 48}),
         BMP_SHOWN, true, "", 15, true},
        {"WiderThanPanelStreamsOn", Kind::File,
         bmp({.width = 200, .height = 2, .pixelBytes = 1200}), BMP_SHOWN, true, "", 400, true},
        // 128 columns of 4294967294 rows.
        {"TopDownRunsOutOfData", Kind::File, bmp({.height = -2, .pixelBytes = 128 * 2 * 3}),
         BMP_ENDED_EARLY, true, "the file ends after 256 of the 549755813632 pixels", 256, true},
        {"TruncatedPixelData", Kind::File, bmp({.pixelBytes = 1000}), BMP_ENDED_EARLY, true,
         "the file ends after 333 of the 16384 pixels", 333, true},
        {"PixelOffsetPastTheEnd", Kind::File, bmp({.offset = 1'000'000, .pixelBytes = 30}),
         BMP_ENDED_EARLY, true, "the file ends after 0 of the 16384 pixels", 0, true},
        // Past what a 32-bit long holds, and so past the end of any file opened without large
        // file support: nothing is read from the end of the headers instead.
        {"PixelOffsetPastTheEndAndTwoGiB", Kind::File,
         bmp({.offset = 0x80000036, .pixelBytes = 30}), BMP_ENDED_EARLY, true,
         "the file ends after 0 of the 16384 pixels", 0, true},
        {"PixelOffsetZeroReadsTheHeaders", Kind::File,
         bmp({.width = 4, .height = 1, .offset = 0, .pixelBytes = 0}), BMP_SHOWN, true, "", 4,
         true},
        {"NoColumnsEndsAtOnce", Kind::File, bmp({.width = 0, .height = -1, .pixelBytes = 0}),
         BMP_SHOWN, true, "", 0, true},
        {"EmptyFile", Kind::File, {}, BMP_TOO_SHORT, false, "too short", 0, false},
        {"FileHeaderOnly", Kind::File, firstBytes(14), BMP_TOO_SHORT, false, "too short", 0, false},
        {"OneByteShortOfTheHeaders", Kind::File, firstBytes(53), BMP_TOO_SHORT, false,
         "53 of the 54 header bytes", 0, false},
        {"Bpp0", Kind::File, bmp({.bpp = 0}), BMP_UNSUPPORTED, true, "0 bits per pixel", 0, false},
        {"Bpp1", Kind::File, bmp({.bpp = 1}), BMP_UNSUPPORTED, true, "1 bits per pixel", 0, false},
        {"Bpp8", Kind::File, bmp({.bpp = 8}), BMP_UNSUPPORTED, true, "8 bits per pixel", 0, false},
        {"Bpp16", Kind::File, bmp({.bpp = 16}), BMP_UNSUPPORTED, true, "16 bits per pixel", 0,
         false},
        {"Bpp25", Kind::File, bmp({.bpp = 25}), BMP_UNSUPPORTED, true, "25 bits per pixel", 0,
         false},
        {"Bpp48", Kind::File, bmp({.bpp = 48}), BMP_UNSUPPORTED, true, "48 bits per pixel", 0,
         false},
        {"DirectoryInsteadOfFile",
         Kind::Directory,
         {},
         BMP_TOO_SHORT,
         false,
         "Is a directory",
         0,
         false},
        {"MissingFile",
         Kind::Missing,
         {},
         BMP_CANNOT_OPEN,
         false,
         "cannot open: No such file or directory",
         0,
         false},
        {"SymlinkLoop",
         Kind::SymlinkLoop,
         {},
         BMP_CANNOT_OPEN,
         false,
         "cannot open: Too many levels of symbolic links",
         0,
         false},
        // Refused unread: a FIFO without a writer would block the open or the first read.
        {"FifoIsRefused",
         Kind::Fifo,
         {},
         BMP_CANNOT_OPEN,
         false,
         "cannot open: a FIFO, not a regular file",
         0,
         false},
        {"DeviceIsRefused",
         Kind::Device,
         {},
         BMP_CANNOT_OPEN,
         false,
         "cannot open: a character device, not a regular file",
         0,
         false},
    };
}

// A viewer that waits on a FIFO ends the test program instead of hanging it.
int showWithin20s(const std::string& path) {
    ::alarm(20);
    const int result = LCD_ShowBmpFile(path.c_str());
    ::alarm(0);
    return result;
}

std::size_t openDescriptors() {
    const fs::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

class ViewerTest : public BoardTest, public ::testing::WithParamInterface<ViewerCase> {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        folder_.emplace("viewer-test-");
    }
    void TearDown() override {
        folder_.reset();
        BoardTest::TearDown();
    }

    // The case's file in the test's own folder; "" when this machine cannot make it.
    std::string place(const ViewerCase& c) {
        const fs::path path = *folder_ / "time.bmp";
        switch (c.kind) {
            case Kind::Directory:
                fs::create_directory(path);
                break;
            case Kind::File:
                writeFile(path, c.bytes);
                break;
            case Kind::Missing:
                break;
            case Kind::Fifo:
                EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Kind::Device:  // a null device of our own; making one takes root rights
                if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
                    return "";
                }
                break;
            case Kind::SymlinkLoop:
                fs::create_symlink(path.filename(), path);
                break;
        }
        return path.string();
    }

    std::optional<testsupport::TemporaryFolder> folder_;
};

TEST_P(ViewerTest, DumpsStreamsAndReports) {
    const ViewerCase& c = GetParam();
    const std::string path = place(c);
    if (path.empty()) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    // A scan way the viewer never sets, so that a stray change shows.
    LCD_SetGramScanWay(L2R_U2D);
    boardsim::clearLogs();
    const boardsim::GlassImage before = boardsim::glass();

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int result = showWithin20s(path);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.result);
    if (c.dump) {
        EXPECT_THAT(out, StartsWith(std::string(56, '*') + "\r\nfile header information:\n"));
        EXPECT_THAT(out, HasSubstr(" ICC              : 0  \r\n"));
    } else if (c.result == BMP_CANNOT_OPEN) {
        EXPECT_EQ(out, kCannotOpen);
    } else {
        EXPECT_EQ(out, "");
    }
    if (*c.stderrText == '\0') {
        EXPECT_EQ(err, "");
    } else if (c.result == BMP_ENDED_EARLY) {
        EXPECT_EQ(err, kShortRead + path + ": " + c.stderrText + "\n") << "reported once";
    } else {
        EXPECT_THAT(err, HasSubstr(c.stderrText));
        EXPECT_THAT(err, HasSubstr(path));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }

    const std::vector<PanelCommand> commands = panelCommands();
    if (!c.streams) {
        EXPECT_TRUE(boardsim::byteLog().empty()) << "no panel traffic";
        EXPECT_EQ(sLCD_DIS.scanWay, L2R_U2D);
        EXPECT_EQ(boardsim::glass(), before);
        return;
    }
    // Scan way 4, one window over the whole panel, the pixels, scan way 5.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].command, kMemoryAccessControl);
    EXPECT_EQ(commands[0].data, std::vector<uint8_t>{0x28});
    EXPECT_EQ(commands[1].data, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x80}));
    EXPECT_EQ(commands[2].data, (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x81}));
    EXPECT_EQ(commands[3].command, kMemoryWrite);
    EXPECT_EQ(commands[4].command, kMemoryAccessControl);
    EXPECT_EQ(commands[4].data, std::vector<uint8_t>{0x68});
    EXPECT_EQ(sLCD_DIS.scanWay, U2D_R2L);

    const uint16_t bpp = c.bytes[28];
    const uint32_t offset = c.bytes[10] | c.bytes[11] << 8 | c.bytes[12] << 16;
    const std::vector<Rgb565> expected = expectedStream(c.bytes, offset, bpp / 8, c.pixels);
    ASSERT_EQ(pixelsWritten(commands), expected);

    // Streamed pixel k lands on glass (k % 128, 127 - k / 128); the rest keeps what it showed.
    boardsim::GlassImage want = before;
    for (std::size_t k = 0; k < expected.size() && k < 128 * 128; ++k) {
        want.pixels[(127 - k / 128) * 128 + k % 128] = widen(expected[k]);
    }
    EXPECT_EQ(boardsim::glass(), want);
}

// Whatever the file and however the viewer ends, it leaves no descriptor open behind it.
TEST_P(ViewerTest, ClosesWhatItOpens) {
    const std::string path = place(GetParam());
    if (path.empty()) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    const std::size_t before = openDescriptors();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (int run = 0; run < 40; ++run) {
        showWithin20s(path);
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerTest, ::testing::ValuesIn(viewerCases()),
                         testsupport::CaseName{});

// Colours keep the top bits of each channel: blue, green, red bytes in, 16 bits out.
TEST_F(BoardTest, ViewerConvertsPixelsByTheirTopBits) {
    const std::vector<uint8_t> pixels = {0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0x07, 0x03, 0x07};
    std::vector<uint8_t> file = encode({.width = 2, .height = 2, .pixelBytes = 0});
    file.insert(file.end(), pixels.begin(), pixels.end());
    const testsupport::TemporaryFolder folder("viewer-colours-");
    const fs::path path = folder / "colours.bmp";
    writeFile(path, file);

    ::testing::internal::CaptureStdout();
    const int result = LCD_ShowBmpFile(path.c_str());
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, BMP_SHOWN);
    EXPECT_EQ(pixelsWritten(panelCommands()),
              (std::vector<Rgb565>{0x041F, 0xF800, 0xFFFF, 0x0000}));
}

// The 32-bit fields print signed, the 16-bit ones unsigned; every field from its own bytes.
TEST_F(BoardTest, ViewerDumpsEveryFieldFromItsOwnBytes) {
    std::vector<uint8_t> file = {'B', 'M'};
    put32(file, 0xFFFFFFFF);  // FileSize
    put16(file, 65535);       // Reserv1
    put16(file, 2);           // Reserv2
    put32(file, 0x00010036);  // FileOffset: 65590
    for (uint32_t v : {40u, 3u, 0xFFFFFFFEu})
        put32(file, v);  // header size, width, height
    put16(file, 7);      // Planes
    put16(file, 24);     // BPP
    for (uint32_t v : {0x80000000u, 12u, 0x7FFFFFFFu, 1u, 256u, 65536u})
        put32(file, v);
    const testsupport::TemporaryFolder folder("viewer-dump-");
    const fs::path path = folder / "dump.bmp";
    writeFile(path, file);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    LCD_ShowBmpFile(path.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    const std::string rule = std::string(56, '*') + "\r\n";
    EXPECT_EQ(out, rule +
                       "file header information:\n"
                       " FileSize         : -1  \r\n"
                       " Reserv1          : 65535  \r\n"
                       " Reserv2          : 2  \r\n"
                       " FileOffset       : 65590  \r\n" +
                       rule +
                       "bitmap header information:\n"
                       " DIBHeaderSize    : 40  \r\n"
                       " ImageWidth       : 3  \r\n"
                       " ImageHight       : -2  \r\n"
                       " Planes           : 7  \r\n"
                       " BPP              : 24  \r\n"
                       " Compression      : -2147483648  \r\n"
                       " ImageSize        : 12  \r\n"
                       " XPPM             : 2147483647  \r\n"
                       " YPPM             : 1  \r\n"
                       " CCT              : 256  \r\n"
                       " ICC              : 65536  \r\n");
}

// All of a file descriptor's output, once its writers are gone.
std::string readAll(int fd) {
    std::string all;
    std::array<char, 512> chunk{};
    for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;) {
        all.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return all;
}

// Root may read any file, so the viewer runs in a child that has given up root rights first.
TEST_F(BoardTest, ViewerNamesAFileItMayNotRead) {
    const testsupport::TemporaryFolder folder("viewer-denied-");
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
    const fs::path path = folder / "time.bmp";
    writeFile(path, encode({}));
    fs::permissions(path, fs::perms::none);

    std::array<int, 2> out{}, err{};
    ASSERT_EQ(::pipe(out.data()), 0);
    ASSERT_EQ(::pipe(err.data()), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        const int result = LCD_ShowBmpFile(path.c_str());
        std::fflush(nullptr);
        ::_exit(result);
    }
    ::close(out[1]);
    ::close(err[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string printed = readAll(out[0]);
    const std::string reported = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), BMP_CANNOT_OPEN);
    EXPECT_EQ(printed, kCannotOpen);
    EXPECT_EQ(reported, path.string() + ": cannot open: Permission denied\n");
}

// LCD_ShowBmp reads ./pic/time.bmp from the working directory.
TEST_F(BoardTest, ViewerShowsThePictureOfTheWorkingDirectory) {
    const testsupport::TemporaryFolder folder("viewer-cwd-");
    fs::create_directories(folder / "pic");
    const std::vector<uint8_t> file = encode({.width = 1, .height = 1, .pixelBytes = 3});
    writeFile(folder / "pic" / "time.bmp", file);
    const fs::path previous = fs::current_path();

    fs::current_path(folder);
    ::testing::internal::CaptureStdout();
    const int shown = LCD_ShowBmp();
    fs::remove_all(folder / "pic");
    const int missing = LCD_ShowBmp();
    const std::string out = ::testing::internal::GetCapturedStdout();
    fs::current_path(previous);

    EXPECT_EQ(shown, BMP_SHOWN);
    EXPECT_EQ(missing, BMP_CANNOT_OPEN);
    EXPECT_THAT(out, HasSubstr(" ImageWidth       : 1  \r\n"));
    EXPECT_THAT(out, ::testing::EndsWith("Cann't open the file!\n"));
}

}  // namespace
