// SPDX-License-Identifier: MIT
// Outputs that only look alike are distinct: the run takes them as given.
#include "distinct_outputs.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "output_settings.h"
#include "private_mount_namespace.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks both answers of boardsim::checkDistinctOutputs: paths that merely resemble each other
// must pass, and real clashes must fail with a message that names the variables. The first test
// builds its look-alikes on two small tmpfs mounts, which Unmount detaches when the test ends. The
// second walks kOutputSettings itself, so a file output added to that list is covered without a
// change here.
struct Unmount {
    std::vector<fs::path> points;
    // A lazy detach works even while something still holds the mount open, and it also runs when
    // an ASSERT returns early.
    ~Unmount() {
        for (const fs::path& point : points) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
    }
};

ino_t inodeOf(const fs::path& path) {
    struct stat found {};
    return ::stat(path.c_str(), &found) == 0 ? found.st_ino : 0;
}

TEST(DistinctOutputs, OutputsThatOnlyLookAlikeAreAccepted) {
    // An empty answer means the namespace was entered; otherwise it is the reason shown for the
    // skip.
    if (const std::string why = EnterPrivateMountNamespace(); !why.empty()) {
        GTEST_SKIP() << "file systems of the test's own need a private mount namespace: " << why;
    }
    // Declared before unmount and so destroyed after it: the file systems are detached before the
    // folder is removed.
    const testsupport::TemporaryFolder folder("distinct-outputs-");
    // Two fresh file systems: the first file of each gets the same inode number.
    Unmount unmount;
    for (const char* disk : {"a", "b"}) {
        const fs::path point = folder / disk;
        fs::create_directory(point);
        ASSERT_EQ(::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k"), 0)
            << std::strerror(errno);
        unmount.points.push_back(point);
    }
    std::ofstream(folder / "a" / "trace.txt") << "old trace";
    std::ofstream(folder / "b" / "run.gif") << "old recording";
    // Precondition of the first case: the inode numbers match while the devices differ, so a
    // comparison by inode alone would wrongly refuse the pair.
    ASSERT_EQ(inodeOf(folder / "a" / "trace.txt"), inodeOf(folder / "b" / "run.gif"))
        << "the two file systems number their files differently";
    fs::create_directory(folder / "out");
    // Gives the second case a real file in out with the same name as its trace; only the folder
    // differs.
    std::ofstream(folder / "out" / "03-key-map.png") << "old snapshot";

    struct Case {
        const char* name;
        fs::path trace, record;
    };
    const Case cases[] = {
        {"equal inode numbers on two file systems", folder / "a" / "trace.txt",
         folder / "b" / "run.gif"},
        {"named like a snapshot, in another folder", folder / "a" / "03-key-map.png",
         folder / "b" / "run.gif"},
        {"named like the report, in another folder", folder / "a" / "report.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Settings settings;
        settings.out = (folder / "out").string();
        settings.trace = c.trace.string();
        settings.record = c.record.string();
        std::string error;
        EXPECT_TRUE(boardsim::checkDistinctOutputs(settings, error)) << error;
    }
}

// Every output file in the one list of output settings is checked: against each other file and
// against what the run writes in the folder, and named by its variable.
TEST(DistinctOutputs, EveryListedOutputFileIsChecked) {
    using boardsim::kOutputSettings;
    using boardsim::OutputKind;
    const testsupport::TemporaryFolder folder("distinct-listed-");
    const boardsim::OutputSetting* out = nullptr;
    for (const boardsim::OutputSetting& setting : kOutputSettings) {
        if (setting.kind == OutputKind::Folder) {
            out = &setting;
        }
    }
    // Ends the test before out is dereferenced below if the list has no folder row.
    ASSERT_NE(out, nullptr);
    const std::string outPath = (folder / "out").string();
    for (const boardsim::OutputSetting& later : kOutputSettings) {
        if (later.kind != OutputKind::File) {
            continue;
        }
        SCOPED_TRACE(later.variable);
        boardsim::Settings settings;
        // -> binds tighter than .*, so this assigns the Settings member that out->path points to.
        settings.*out->path = outPath;
        settings.*later.path = outPath + "/report.txt";
        std::string error;
        EXPECT_FALSE(boardsim::checkDistinctOutputs(settings, error));
        EXPECT_EQ(error, std::string(later.variable) + ": \"" + outPath +
                             "/report.txt\" is the report.txt that the run writes in " +
                             out->variable);
        // Stops at later itself, so each pair of file rows is tried once: files A, B, C give A-B,
        // A-C and B-C, and the message must start with the later one.
        for (const boardsim::OutputSetting& earlier : kOutputSettings) {
            if (&earlier == &later) {
                break;
            }
            if (earlier.kind != OutputKind::File) {
                continue;
            }
            boardsim::Settings both;
            both.*earlier.path = both.*later.path = (folder / "one.file").string();
            EXPECT_FALSE(boardsim::checkDistinctOutputs(both, error)) << earlier.variable;
            EXPECT_TRUE(error.starts_with(std::string(later.variable) + ": ")) << error;
            EXPECT_TRUE(error.ends_with(std::string(" is the same file as ") + earlier.variable +
                                        " \"" + (folder / "one.file").string() + "\""))
                << error;
        }
    }
}

}  // namespace
