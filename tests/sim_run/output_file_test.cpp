// The outputs of a run: whole or not at all on a regular file, in place on anything else, and
// nothing removed that the writer did not make.
#include "output_file.h"
#include "file_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using boardsim::OutputFile;
using testsupport::fileText;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class OutputFileTest : public ::testing::Test {
  protected:
    // Opens path, writes text, and commits or discards it; the commit's answer.
    static bool write(const fs::path& path, const std::string& text, bool commit,
                      std::string& why) {
        OutputFile file;
        if (!file.open(path.string(), why)) {
            return false;
        }
        std::fputs(text.c_str(), file.stream());
        if (!commit) {
            file.discard();
            return true;
        }
        return file.commit(why);
    }

    const testsupport::TemporaryFolder folder_{"output-file-"};
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeOrLeftAsItWas) {
    struct Case {
        const char* name;
        bool existed;
        bool commit;
        const char* content;  // what the path holds afterwards; nullptr: nothing there
    };
    const Case cases[] = {
        {"new, committed", false, true, "new"},
        {"new, discarded", false, false, nullptr},
        {"old, committed", true, true, "new"},
        {"old, discarded", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / "out.txt";
        fs::remove(path);
        if (c.existed) {
            std::ofstream(path) << "old";
            fs::permissions(path,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        std::string why;
        ASSERT_TRUE(write(path, "new", c.commit, why)) << why;
        if (c.content == nullptr) {
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(namesIn(folder_).empty());
            continue;
        }
        EXPECT_EQ(fileText(path), c.content);
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"out.txt"}) << "no temporary is left";
        if (c.existed) {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

TEST_F(OutputFileTest, WhatCannotBeOpenedSaysWhyAndMakesNothing) {
    fs::create_directories(folder_ / "a folder");
    const std::pair<fs::path, std::string> cases[] = {
        {folder_ / "missing" / "out.txt", "No such file or directory"},
        {folder_ / "a folder", "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        OutputFile file;
        std::string why;
        EXPECT_FALSE(file.open(path.string(), why));
        EXPECT_EQ(why, reason);
    }
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"a folder"});
    EXPECT_TRUE(fs::is_empty(folder_ / "a folder"));
}

// A symbolic link stays one, and its target gets what was written.
TEST_F(OutputFileTest, ALinkIsWrittenThroughAndKept) {
    std::ofstream(folder_ / "target.txt") << "old";
    fs::create_symlink("target.txt", folder_ / "link.txt");
    std::string why;
    ASSERT_TRUE(write(folder_ / "link.txt", "new", true, why)) << why;
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
    EXPECT_EQ(fileText(folder_ / "target.txt"), "new");
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"link.txt", "target.txt"}));
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceAndKept) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader first, so that opening for writing does not wait.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string why;
    EXPECT_TRUE(write(fifo, "through the fifo", true, why)) << why;
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got - 1), 16);
    EXPECT_STREQ(got, "through the fifo");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"fifo"});
}

// Device nodes of the test's own: one that takes everything, one that is always full. A failed
// write is an error and the node stays.
TEST_F(OutputFileTest, ADeviceIsWrittenInPlaceAndNeverRemoved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making device nodes needs root";
    }
    struct Case {
        const char* name;
        unsigned minor;
        bool written;
    };
    for (const Case& c : {Case{"null", 3, true}, Case{"full", 7, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path node = folder_ / c.name;
        ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, c.minor)), 0)
            << std::strerror(errno);
        std::string why;
        EXPECT_EQ(write(node, "bytes", true, why), c.written) << why;
        if (!c.written) {
            EXPECT_EQ(why, "No space left on device");
        }
        EXPECT_TRUE(fs::is_character_file(node));
    }
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"full", "null"}));
}

}  // namespace
