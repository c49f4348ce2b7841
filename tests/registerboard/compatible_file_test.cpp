// SPDX-License-Identifier: MIT
// Reading the compatible list: whole or not at all, and never waiting on what is not a file.
#include "compatible_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "case_name.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using socguard::CompatibleStatus;

// In a fresh folder of the test's own.
class CompatibleFile : public ::testing::Test {
  protected:
    // Writes the bytes as given, embedded NULs included. The temporary stream is destroyed at the
    // end of its statement, so the file is flushed and closed before the path is returned and
    // read.
    std::string write(const std::string& text) {
        const std::string path = folder_ / "compatible";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    socguard::CompatibleList read(const std::string& path) {
        return socguard::readCompatibleFile(path.c_str(), buffer_);
    }

    testsupport::TemporaryFolder folder_{"lcd-compatible-"};
    // Handed to each read; as a member it outlives the lists the test bodies hold.
    socguard::CompatibleBuffer buffer_{};
};

struct LengthCase {
    const char* name;
    std::string text;
    CompatibleStatus status;
};

class CompatibleLength : public CompatibleFile, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CompatibleLength, IsReadWholeUpToTheLimit) {
    const socguard::CompatibleList list = read(write(GetParam().text));
    EXPECT_EQ(list.status, GetParam().status);
    // The text is compared only after a full read; for TooLong the status alone is checked.
    if (list.status == CompatibleStatus::Read) {
        EXPECT_EQ(list.text, GetParam().text);
    }
}

// The s suffix keeps the NULs inside a literal; without it the string would end at the first one.
// In PastTheOldCut, 8 + 1003 + 1 bytes come before the last name, so its 13 characters fill
// offsets 1012 to 1024. A cut after 1024 bytes would drop the final 0 and leave brcm,bcm2711, a
// different name.
INSTANTIATE_TEST_SUITE_P(
    Lists, CompatibleLength,
    ::testing::Values(
        LengthCase{"Pi4", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, CompatibleStatus::Read},
        LengthCase{"Empty", "", CompatibleStatus::Read},
        // Longer than the 1024 bytes once read: the name that ends past them stays whole.
        LengthCase{"PastTheOldCut", "board,x\0"s + std::string(1003, 'f') + "\0brcm,bcm27110\0"s,
                   CompatibleStatus::Read},
        LengthCase{"AtTheLimit", std::string(socguard::kCompatibleLimit, 'a'),
                   CompatibleStatus::Read},
        LengthCase{"OneOver", std::string(socguard::kCompatibleLimit + 1, 'a'),
                   CompatibleStatus::TooLong}),
    testsupport::CaseName());

// None of these is opened for reading: a FIFO without a writer would block the start.
TEST_F(CompatibleFile, WhatIsNotARegularFileIsNotRead) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = folder_ / "folder";
    fs::create_directory(folder);
    for (const fs::path& path : {fifo, folder}) {
        EXPECT_EQ(read(path).status, CompatibleStatus::NotRegular) << path;
    }
}

TEST_F(CompatibleFile, AMissingFileIsNoDeviceTreeAndAnyOtherFailureIsUnreadable) {
    EXPECT_EQ(read(folder_ / "none").status, CompatibleStatus::Absent);
    // A missing parent folder also gives ENOENT, so it counts as absent too.
    EXPECT_EQ(read(folder_ / "none/compatible").status, CompatibleStatus::Absent);
    const std::string file = write("x");
    // A regular file used as a folder in the path fails with ENOTDIR, which must not pass for a
    // missing file.
    const socguard::CompatibleList throughAFile = read(file + "/compatible");
    EXPECT_EQ(throughAFile.status, CompatibleStatus::Unreadable);
    EXPECT_EQ(throughAFile.error, ENOTDIR);

    const fs::path loop = folder_ / "loop";
    // The link names itself, so following it never ends and fails with ELOOP.
    fs::create_symlink(loop, loop);
    const socguard::CompatibleList looped = read(loop);
    EXPECT_EQ(looped.status, CompatibleStatus::Unreadable);
    EXPECT_EQ(looped.error, ELOOP);
}

TEST_F(CompatibleFile, AFailedReadIsUnreadable) {
    // A folder can be opened read-only but read() on it fails with EISDIR. Passing the descriptor
    // straight to readCompatible gets past the NotRegular answer that readCompatibleFile gives for
    // a folder.
    const int fd = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const socguard::CompatibleList list = socguard::readCompatible(fd, buffer_);
    ::close(fd);
    EXPECT_EQ(list.status, CompatibleStatus::Unreadable);
    EXPECT_EQ(list.error, EISDIR);
}

}  // namespace
