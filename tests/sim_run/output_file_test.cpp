// SPDX-License-Identifier: MIT
// The outputs of a run: whole or not at all on a regular file, in place on anything else, and
// nothing removed that the writer did not make; links followed only by the rule for shared
// folders, and the owner's choices kept.
#include "output_file.h"
#include "file_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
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
using boardsim::OutputNaming;
using testsupport::fileText;

// Users of no one on the machine, for the files a test plants as another user's.
constexpr uid_t kOther = 54321;
constexpr gid_t kOtherGroup = 54322;
constexpr uid_t kNobody = 65534;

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
    static bool write(const fs::path& path, const std::string& text, bool commit, std::string& why,
                      OutputNaming naming = OutputNaming::ByUser) {
        OutputFile file;
        if (!file.open(path.string(), why, naming)) {
            return false;
        }
        std::fputs(text.c_str(), file.stream());
        if (!commit) {
            file.discard();
            return true;
        }
        return file.commit(why);
    }

    // write() committed in a child process running as uid and gid (no other groups): its
    // answer, and why in the child's words when it fails.
    static bool writeAs(uid_t uid, gid_t gid, const fs::path& path, const std::string& text,
                        std::string& why, OutputNaming naming = OutputNaming::ByUser) {
        int ends[2];
        if (::pipe(ends) != 0) {
            why = "no pipe";
            return false;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            std::string answer;
            const bool written = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                                 ::setresuid(uid, uid, uid) == 0 &&
                                 write(path, text, true, answer, naming);
            (void)!::write(ends[1], answer.data(), answer.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(ends[1]);
        char buffer[512];
        why.clear();
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            why.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(ends[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const testsupport::TemporaryFolder folder_{"output-file-"};
};

#define SKIP_UNLESS_ROOT()                                                 \
    if (::geteuid() != 0) {                                                \
        GTEST_SKIP() << "files of other users and their owners need root"; \
    }

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeOrLeftAsItWas) {
    struct Case {
        const char* name;
        bool existed;
        bool commit;
        const char* content;  // what the path holds afterwards; nullptr: nothing there
        std::string file = "out.txt";
    };
    // As long as a name may be: its temporary's name keeps within the limit too.
    const std::string longest = std::string(251, 'n') + ".txt";
    const Case cases[] = {
        {"new, committed", false, true, "new"},
        {"new, discarded", false, false, nullptr},
        {"old, committed", true, true, "new"},
        {"old, discarded", true, false, "old"},
        {"new, committed, a name of 255 bytes", false, true, "new", longest},
        {"old, committed, a name of 255 bytes", true, true, "new", longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / c.file;
        for (const std::string& name : namesIn(folder_)) {
            fs::remove(folder_ / name);
        }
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
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{c.file}) << "no temporary is left";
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

// A link the user named, in a shared folder (sticky and world-writable, as /tmp) or not: written
// through where the kernel's rule for such folders would follow it (its owner is the runner or
// the folder's), refused otherwise; the run's own names are replaced and never written through.
TEST_F(OutputFileTest, LinksAreFollowedOnlyWhereTheSharedFolderRuleAllows) {
    SKIP_UNLESS_ROOT();
    enum Outcome { Refused, WrittenThrough, Replaced };
    struct Case {
        const char* name;
        fs::perms folderMode;
        uid_t folderOwner, linkOwner;
        bool linkIsTheFolder;  // the link stands for a folder on the way, not the file
        OutputNaming naming;
        Outcome outcome;
    };
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms open = fs::perms::all;
    const Case cases[] = {
        {"another user's link in a shared folder", shared, 0, kOther, false, OutputNaming::ByUser,
         Refused},
        {"another user's link to a folder in a shared folder", shared, 0, kOther, true,
         OutputNaming::ByUser, Refused},
        {"the runner's link in a shared folder", shared, kOther, 0, false, OutputNaming::ByUser,
         WrittenThrough},
        {"the folder owner's link in a shared folder", shared, kOther, kOther, false,
         OutputNaming::ByUser, WrittenThrough},
        {"another user's link in a folder that is not sticky", open, 0, kOther, false,
         OutputNaming::ByUser, WrittenThrough},
        {"the run's own name, another user's link", shared, 0, kOther, false, OutputNaming::ByRun,
         Replaced},
        {"the run's own name, the runner's link", open, 0, 0, false, OutputNaming::ByRun, Replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path room = folder_ / "room";
        const fs::path victim = folder_ / "victim";
        fs::remove_all(room);
        fs::remove_all(victim);
        fs::create_directories(victim);
        std::ofstream(victim / "file.txt") << "precious";
        fs::create_directories(room);
        ASSERT_EQ(::chown(room.c_str(), c.folderOwner, 0), 0);
        fs::permissions(room, c.folderMode);
        const fs::path link = room / (c.linkIsTheFolder ? "folder" : "file.txt");
        fs::create_symlink(c.linkIsTheFolder ? victim : victim / "file.txt", link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        const fs::path path = c.linkIsTheFolder ? link / "file.txt" : link;
        std::string why;
        const bool written = write(path, "new", true, why, c.naming);
        EXPECT_EQ(written, c.outcome != Refused) << why;
        EXPECT_EQ(fileText(victim / "file.txt"), c.outcome == WrittenThrough ? "new" : "precious");
        EXPECT_EQ(fs::is_symlink(link), c.outcome != Replaced);
        if (c.outcome == Refused) {
            EXPECT_NE(why.find("is a link in a sticky world-writable folder that neither the "
                               "runner nor the folder's owner owns"),
                      std::string::npos)
                << why;
        }
        if (c.outcome == Replaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
            EXPECT_EQ(fileText(link), "new");
        }
        EXPECT_EQ(namesIn(victim), std::set<std::string>{"file.txt"});
    }
}

// What stands at one of the run's own names and is not a file (a FIFO that nobody reads, a
// device) is replaced at once: never opened, never waited on.
TEST_F(OutputFileTest, TheRunsOwnNamesReplaceWhatIsNotAFile) {
    SKIP_UNLESS_ROOT();
    const fs::path fifo = folder_ / "01-final.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path node = folder_ / "report.txt";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)), 0) << std::strerror(errno);
    for (const fs::path& path : {fifo, node}) {
        SCOPED_TRACE(path.string());
        std::string why;
        ASSERT_TRUE(write(path, "whole", true, why, OutputNaming::ByRun)) << why;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(fileText(path), "whole");
    }
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"01-final.png", "report.txt"}));
}

// Replacing keeps what the owner set and no more: a file whose mode denies the runner writing
// stays as it was (as the shell's > would refuse it; root may write any file); root gives the
// new file the old owner and group; a runner who cannot drops the set-ID bits. A writable file
// in a folder the runner may not write is written in place, by the same rules.
TEST_F(OutputFileTest, ReplacingKeepsTheOwnersChoicesAndNoMore) {
    SKIP_UNLESS_ROOT();
    struct Case {
        const char* name;
        uid_t runner;
        mode_t folderMode;
        mode_t fileMode;
        bool written;
        uid_t owner;  // the file's afterwards
        gid_t group;
        mode_t mode;
        bool sameFile;  // written in place rather than replaced
    };
    const Case cases[] = {
        {"a mode that denies writing", kNobody, 0777, 0444, false, kOther, kOtherGroup, 0444, true},
        {"root and a mode that denies writing", 0, 0777, 0444, true, kOther, kOtherGroup, 0444,
         false},
        {"root replacing another user's set-ID file", 0, 0755, 06755, true, kOther, kOtherGroup,
         06755, false},
        {"a runner who cannot give the owner back", kNobody, 0777, 06666, true, kNobody, kNobody,
         0666, false},
        {"a folder the runner may not write", kNobody, 0755, 0666, true, kOther, kOtherGroup, 0666,
         true},
        {"a folder the runner may not write, a mode that denies writing", kNobody, 0755, 0644,
         false, kOther, kOtherGroup, 0644, true},
    };
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0711), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path room = folder_ / "room";
        fs::remove_all(room);
        fs::create_directories(room);
        ASSERT_EQ(::chmod(room.c_str(), c.folderMode), 0);
        const fs::path path = room / "out.txt";
        std::ofstream(path) << "old";
        ASSERT_EQ(::chown(path.c_str(), kOther, kOtherGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string why;
        EXPECT_EQ(writeAs(c.runner, c.runner == 0 ? 0 : kNobody, path, "new", why), c.written)
            << why;
        if (!c.written) {
            EXPECT_EQ(why, "Permission denied");
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(fileText(path), c.written ? "new" : "old");
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
        EXPECT_EQ(namesIn(room), std::set<std::string>{"out.txt"}) << "no temporary is left";
    }
}

}  // namespace
