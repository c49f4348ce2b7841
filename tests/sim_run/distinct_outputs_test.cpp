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

#include "private_mount_namespace.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

struct Unmount {
    std::vector<fs::path> points;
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
    if (const std::string why = EnterPrivateMountNamespace(); !why.empty()) {
        GTEST_SKIP() << "file systems of the test's own need a private mount namespace: " << why;
    }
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
    ASSERT_EQ(inodeOf(folder / "a" / "trace.txt"), inodeOf(folder / "b" / "run.gif"))
        << "the two file systems number their files differently";
    fs::create_directory(folder / "out");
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

}  // namespace
