// SPDX-License-Identifier: MIT
// boardsim_replay as a process: a stream in, a PNG of the glass or a clear error out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "case_name.h"
#include "file_text.h"
#include "panel_fixture.h"
#include "temporary_folder.h"

namespace boardsim::testing {
namespace {

struct ToolResult {
    int status;
    std::string errors;
};

// The folder of this test program's files, removed when it ends.
const testsupport::TemporaryFolder& folderOfTheTest() {
    static const testsupport::TemporaryFolder folder("replay-");
    return folder;
}

// A file of this test alone, in a folder of its own.
std::string temp(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : unique) {
        if (c == '/') {
            c = '_';
        }
    }
    return (folderOfTheTest() / (unique + "_" + name)).string();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the tool with the given arguments (already quoted) and stdin from input.
ToolResult replay(const std::string& arguments, const std::string& input = "") {
    const std::string in = temp("stdin.txt");
    const std::string err = temp("stderr.txt");
    writeFile(in, input);
    const std::string shell = std::string("'") + BOARDSIM_REPLAY_PATH + "' " + arguments + " < '" +
                              in + "' 2> '" + err + "'";
    const int raw = std::system(shell.c_str());
    ToolResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testsupport::fileText(err)};
    std::remove(in.c_str());
    std::remove(err.c_str());
    return result;
}

std::string hexLine(const std::string& pair, unsigned count) {
    std::string line = "d";
    for (unsigned i = 0; i < count; ++i) {
        line += " " + pair;
    }
    return line + "\n";
}

// Way 5 bring-up, the visible area white, then a 10 x 10 blue square at panel (10, 20).
std::string blueSquareStream() {
    std::string stream =
        "# way 5, 16-bit pixels\n"
        "reset\n"
        "c 3A\nd 05\n"
        "c 36\nd 68\n"
        "\n"
        "c 11\nc 29\n"
        "c 2A\nd 00 01 00 80\nc 2B\nd 00 02 00 81\nc 2C\n";
    for (unsigned row = 0; row < 128; ++row) {
        stream += hexLine("FF FF", 128);
    }
    stream += "c 2A\nd 00 0b 00 14   # columns 11..20\nc 2B\nd 00 16 00 1F\nc 2C\r\n";
    stream += hexLine("00 1F", 100);
    return stream;
}

class ReplayInput : public ::testing::TestWithParam<bool> {};

TEST_P(ReplayInput, StreamFillsAWindow) {
    const bool fromStdin = GetParam();
    const std::string stream = temp("square.txt");
    const std::string png = temp(fromStdin ? "square_stdin.png" : "square_file.png");
    writeFile(stream, blueSquareStream());
    std::remove(png.c_str());
    const ToolResult run = fromStdin ? replay("- '" + png + "'", blueSquareStream())
                                     : replay("'" + stream + "' '" + png + "'");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    GlassImage glass;
    std::string error;
    ASSERT_TRUE(readPng(png, glass, error)) << error;
    GlassImage expected;
    for (unsigned v = 0; v < kGlassHeight; ++v) {
        for (unsigned u = 0; u < kGlassWidth; ++u) {
            const bool inSquare = u >= 10 && u < 20 && v >= 20 && v < 30;
            expected.pixels[v * kGlassWidth + u] = inSquare ? Rgb888{0, 0, 255} : kGlassWhite;
        }
    }
    EXPECT_TRUE(glass == expected);
    std::remove(stream.c_str());
    std::remove(png.c_str());
}

INSTANTIATE_TEST_SUITE_P(FileAndStdin, ReplayInput, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Stdin" : "File"; });

struct BadLine {
    const char* name;
    const char* stream;
    const char* message;
};

class ReplayMalformed : public ::testing::TestWithParam<BadLine> {};

TEST_P(ReplayMalformed, NamesTheLineAndWritesNoPicture) {
    const BadLine& bad = GetParam();
    const std::string png = temp(std::string(bad.name) + ".png");
    std::remove(png.c_str());
    const ToolResult run = replay("- '" + png + "'", bad.stream);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(std::string("boardsim_replay: standard input ") + bad.message),
              std::string::npos)
        << run.errors;
    EXPECT_NE(access(png.c_str(), F_OK), 0) << png << " was written";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplayMalformed,
    ::testing::Values(BadLine{"NotHex", "c 2C\nd 00 zz\n", "line 2: 'zz' is not a hex byte"},
                      BadLine{"ThreeDigits", "c 100\n", "line 1: '100' is not a hex byte"},
                      BadLine{"TwoCommandBytes", "# two\n\nc 2A 2B\n",
                              "line 3: a command record takes exactly one byte"},
                      BadLine{"EmptyData", "c 2C\nd   # nothing\n",
                              "line 2: a data record takes at least one byte"},
                      BadLine{"ResetWithArgument", "reset\nreset now\n",
                              "line 2: unexpected 'now' after reset"},
                      BadLine{"UnknownRecord", "x 12\n", "line 1: unknown record 'x'"}),
    testsupport::CaseName{});

TEST(Replay, UsageAndFileErrors) {
    const std::string png = temp("errors.png");
    ToolResult run = replay("");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("usage: boardsim_replay STREAM OUT.png"), std::string::npos);

    const std::string missingStream = temp("no_such_stream.txt");
    run = replay("'" + missingStream + "' '" + png + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("boardsim_replay: cannot open"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors, "boardsim_replay: cannot open \"" + missingStream +
                              "\": No such file or directory\n");

    const std::string unwritable = temp("no_such_folder/out.png");
    run = replay("- '" + unwritable + "'", "c 29\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("boardsim_replay: cannot write"), std::string::npos) << run.errors;
}

// "-" writes the picture to standard output, the same bytes as to a file, unless standard
// output is a terminal; an empty name is a usage error. Nothing is written named "-" or "".
TEST(Replay, StandardOutputOrAClearError) {
    // In the test's folder, where a file named "-" would be seen.
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        ~InFolder() { std::filesystem::current_path(before); }
    } inFolder;
    std::filesystem::current_path(folderOfTheTest());
    const std::string png = temp("named.png");
    ASSERT_EQ(replay("- '" + png + "'", blueSquareStream()).status, 0);
    const std::string piped = temp("piped.png");
    const ToolResult toFile = replay("- - > '" + piped + "'", blueSquareStream());
    EXPECT_EQ(toFile.status, 0) << toFile.errors;
    EXPECT_EQ(testsupport::fileText(piped), testsupport::fileText(png));

    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << std::strerror(errno);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminalName = ::ptsname(terminal);
    struct Case {
        const char* name;
        std::string arguments;
        std::string errors;
    };
    const Case cases[] = {
        {"a terminal", "- - > '" + terminalName + "'",
         "boardsim_replay: will not write a PNG picture to a terminal; redirect standard "
         "output\n"},
        {"an empty name", "- ''",
         "boardsim_replay: the name of the PNG to write is empty; give a file, or - for "
         "standard output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult run = replay(c.arguments, blueSquareStream());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, c.errors);
    }
    ::close(terminal);
    EXPECT_FALSE(std::filesystem::exists(folderOfTheTest() / "-")) << "a file named - was written";
}

// A stream that cannot be read is an error with the system's reason, from standard input as
// from a named file; no picture is written.
TEST(Replay, AStreamThatCannotBeReadSaysWhy) {
    const std::string folder = folderOfTheTest().string();
    const std::string png = temp("unread.png");
    std::remove(png.c_str());
    struct Case {
        const char* name;
        std::string command;
        std::string errors;
    };
    const Case cases[] = {
        {"standard input a folder", "- '" + png + "' < '" + folder + "'",
         "boardsim_replay: cannot read standard input: Is a directory\n"},
        {"a named folder", "'" + folder + "' '" + png + "'",
         "boardsim_replay: cannot read \"" + folder + "\": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = temp("stderr.txt");
        const std::string shell =
            std::string("'") + BOARDSIM_REPLAY_PATH + "' " + c.command + " 2> '" + err + "'";
        const int raw = std::system(shell.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
        EXPECT_EQ(testsupport::fileText(err), c.errors);
        EXPECT_NE(access(png.c_str(), F_OK), 0) << png << " was written";
        std::remove(err.c_str());
    }
}

// What a malformed line holds is quoted with its control bytes escaped, and a NUL does not cut
// the message short.
TEST(Replay, MalformedBytesAreQuotedEscaped) {
    const std::string png = temp("escaped.png");
    static constexpr char kStream[] = "c 2C\nd 00 \x1b[2J\0z\\ 00\n";
    const ToolResult run = replay("- '" + png + "'", std::string(kStream, sizeof kStream - 1));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors,
              "boardsim_replay: standard input line 2: '\\x1b[2J\\x00z\\\\' is not a hex "
              "byte\n");
    // C1 controls as C0 ones: CSI in UTF-8 and as a byte of an 8-bit character set.
    const ToolResult c1 = replay("- '" + png + "'",
                                 "c 2C\nd \xc2\x9b"
                                 "31m \x9b"
                                 "2J\n");
    EXPECT_EQ(c1.status, 2);
    EXPECT_EQ(c1.errors,
              "boardsim_replay: standard input line 2: '\\xc2\\x9b31m' is not a hex byte\n");
}

// A device node of the test's own that is always full: the write fails with its reason and
// the node stays.
TEST(Replay, AFullDeviceFailsAndStays) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const std::string node = temp("full");
    std::remove(node.c_str());
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)), 0) << std::strerror(errno);
    const ToolResult run = replay("- '" + node + "'", "c 29\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "boardsim_replay: cannot write \"" + node + "\": No space left on device\n");
    struct stat found {};
    ASSERT_EQ(::stat(node.c_str(), &found), 0) << "the node is gone";
    EXPECT_TRUE(S_ISCHR(found.st_mode));
    std::remove(node.c_str());
}

TEST(Replay, ProtocolNotesGoToStandardErrorWithTheirLine) {
    const std::string png = temp("note.png");
    const ToolResult run = replay("- '" + png + "'", "c 2C\nd FF FF\nc 29\n");
    std::remove(png.c_str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors,
              "boardsim_replay: line 3: note: memory write of 2 bytes does not fit the 18-bit "
              "pixel format (3 bytes per pixel)\n");
}

// The tool links the machine and the files only: what it is built from names neither the run,
// the views, giflib nor SDL2, and the program needs and refers to none of them.
TEST(Replay, LinksNeitherTheViewsNorGifNorSdl) {
    const std::string links = BOARDSIM_REPLAY_LINKS;
    for (const char* library : {"boardsim_run", "boardsim_views", "GIF", "SDL2"}) {
        EXPECT_EQ(links.find(library), std::string::npos) << library << " in " << links;
    }
    EXPECT_NE(links.find("boardsim_files"), std::string::npos) << links;
    const std::string out = temp("linked.txt");
    const std::string tool = std::string("'") + BOARDSIM_REPLAY_PATH + "'";
    // readelf reads any architecture's file, so this holds under qemu-user in the cross builds
    // too, where ldd cannot load the program.
    const std::string shell =
        "{ readelf -dW " + tool + " && readelf --dyn-syms -W " + tool + "; } > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(shell.c_str()), 0) << testsupport::fileText(out);
    const std::string linked = testsupport::fileText(out);
    std::remove(out.c_str());
    EXPECT_NE(linked.find("libpng"), std::string::npos) << linked;
    for (const char* name : {"libgif", "libSDL2", "GifFile", "SDL_"}) {
        EXPECT_EQ(linked.find(name), std::string::npos) << name << " in\n" << linked;
    }
}

}  // namespace
}  // namespace boardsim::testing
