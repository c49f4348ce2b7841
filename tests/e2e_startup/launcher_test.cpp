// SPDX-License-Identifier: MIT
// The simulator's launcher in an installed tree of the test's own, with a stand-in for the
// program that tells where it was started and where its outputs go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "file_text.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// Where the launcher looks, relative to itself: the line that starts with prefix, up to the
// closing quote ("cd \"$here/../share/lcdboard\"" gives ../share/lcdboard).
std::string launcherPath(const std::string& launcher, const std::string& prefix) {
    // Searched for as text: std::regex draws a false maybe-uninitialized warning from g++ 12
    // under the sanitizers.
    const std::string start = prefix + "\"$here/";
    const std::size_t at = launcher.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + start.size();
    const std::size_t end = launcher.find('"', from);
    return end == std::string::npos || end == from ? "" : launcher.substr(from, end - from);
}

struct Started {
    int status = -1;
    std::string err;
};

// The launcher started from folder, which is removed first when asked.
Started startIn(const fs::path& launcher, const fs::path& folder, bool removeFolder,
                const fs::path& errPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0 || (removeFolder && ::rmdir(folder.c_str()) != 0)) {
            ::_exit(126);
        }
        const std::string err = errPath.string();
        if (!std::freopen(err.c_str(), "w", stderr)) {
            ::_exit(126);
        }
        const char* argv[] = {launcher.c_str(), nullptr};
        const char* env[] = {"PATH=/usr/bin:/bin", nullptr};
        ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::fileText(errPath)};
}

TEST(Launcher, OutputsStayInTheFolderItIsStartedFromOrItFails) {
    const testsupport::TemporaryFolder root("launcher-");
    const std::string launcherText = testsupport::fileText(LAUNCHER_PATH);
    const std::string data = launcherPath(launcherText, "cd ");
    const std::string program = launcherPath(launcherText, "exec ");
    ASSERT_FALSE(data.empty() || program.empty()) << launcherText;
    const fs::path bin = root / "prefix" / "bin";
    const fs::path told = root / "told.txt";
    fs::create_directories(bin);
    fs::create_directories(bin / data);
    fs::create_directories((bin / program).parent_path());
    fs::copy_file(LAUNCHER_PATH, bin / "lcd-demo-sim");
    {
        // The stand-in: its folder and BOARDSIM_OUT, each ended by a '|'.
        std::ofstream standIn(bin / program);
        standIn << "#!/bin/sh\nprintf '%s|%s|' \"$(pwd)\" \"$BOARDSIM_OUT\" > '" << told.string()
                << "'\n";
    }
    for (const fs::path& script : {bin / "lcd-demo-sim", bin / program}) {
        fs::permissions(script, fs::perms::owner_all);
    }
    const fs::path dataFolder = fs::canonical(bin / data);

    struct Case {
        const char* name;
        std::string folder;
        bool removed;
        int status;
    };
    const Case cases[] = {
        {"a folder", "plain", false, 0},
        {"a folder whose name ends in a newline", "ends in a newline\n", false, 0},
        {"a folder that was removed", "removed", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(told);
        const fs::path folder = root / c.folder;
        fs::create_directory(folder);
        const Started run = startIn(bin / "lcd-demo-sim", folder, c.removed, root / "err.txt");
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(testsupport::fileText(told),
                      dataFolder.string() + "|" + (folder / "sim-out").string() + "|");
        } else {
            // (The shell itself may say first that it cannot tell its folder.)
            EXPECT_TRUE(run.err.ends_with(
                "lcd-demo-sim: cannot tell the current folder (was it removed?); start from a "
                "folder that exists\n"))
                << run.err;
            EXPECT_FALSE(fs::exists(told)) << "the program was started";
        }
    }
}

}  // namespace
