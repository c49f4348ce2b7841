// SPDX-License-Identifier: MIT
// The simulator's launcher in an installed tree of the test's own, with a stand-in for the
// program that tells where it was started and where its outputs go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The launcher in bin/ of an installed tree under root, with the folders it goes to; the stand-in
// program is the test's to write. All empty when the launcher does not say where it goes.
struct InstalledTree {
    fs::path launcher;
    fs::path program;
    fs::path data;  // the data folder, canonical
};

InstalledTree installedTree(const fs::path& root) {
    const std::string launcherText = testsupport::fileText(LAUNCHER_PATH);
    const std::string data = launcherPath(launcherText, "cd ");
    const std::string program = launcherPath(launcherText, "exec ");
    if (data.empty() || program.empty()) {
        return {};
    }
    const fs::path bin = root / "prefix" / "bin";
    fs::create_directories(bin);
    fs::create_directories(bin / data);
    fs::create_directories((bin / program).parent_path());
    fs::copy_file(LAUNCHER_PATH, bin / "lcd-demo-sim");
    return {bin / "lcd-demo-sim", bin / program, fs::canonical(bin / data)};
}

struct Started {
    int status = -1;
    std::string err;
};

// The launcher started from folder, which is removed first when asked.
Started startIn(const fs::path& launcher, const fs::path& folder, bool removeFolder,
                const fs::path& errPath, std::vector<std::string> environment = {}) {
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
        environment.push_back("PATH=/usr/bin:/bin");
        std::vector<char*> env;
        for (std::string& setting : environment) {
            env.push_back(setting.data());
        }
        env.push_back(nullptr);
        ::execve(argv[0], const_cast<char* const*>(argv), env.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::fileText(errPath)};
}

TEST(Launcher, OutputsStayInTheFolderItIsStartedFromOrItFails) {
    const testsupport::TemporaryFolder root("launcher-");
    const InstalledTree tree = installedTree(root);
    ASSERT_FALSE(tree.launcher.empty()) << testsupport::fileText(LAUNCHER_PATH);
    const fs::path told = root / "told.txt";
    {
        // The stand-in: its folder and BOARDSIM_OUT, each ended by a '|'.
        std::ofstream standIn(tree.program);
        standIn << "#!/bin/sh\nprintf '%s|%s|' \"$(pwd)\" \"$BOARDSIM_OUT\" > '" << told.string()
                << "'\n";
    }
    for (const fs::path& script : {tree.launcher, tree.program}) {
        fs::permissions(script, fs::perms::owner_all);
    }
    const fs::path& dataFolder = tree.data;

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
        const Started run = startIn(tree.launcher, folder, c.removed, root / "err.txt");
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

// Every output setting of the build's one list: a relative path is taken from the folder the
// launcher is started in, an absolute one is left as it is.
TEST(Launcher, EveryListedOutputIsRelativeToTheStartingFolder) {
    const testsupport::TemporaryFolder root("launcher-outputs-");
    const InstalledTree tree = installedTree(root);
    ASSERT_FALSE(tree.launcher.empty()) << testsupport::fileText(LAUNCHER_PATH);
    const fs::path told = root / "told.txt";

    std::vector<std::string> variables;
    std::istringstream list(BOARDSIM_OUTPUT_VARIABLES);
    for (std::string variable; list >> variable;) {
        variables.push_back(variable);
    }
    ASSERT_GE(variables.size(), 3u);
    const fs::path start = root / "start";
    fs::create_directory(start);
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute paths" : "relative paths");
        std::ostringstream standIn;
        standIn << "#!/bin/sh\nprintf '%s|'";
        std::vector<std::string> environment;
        std::string expected;
        for (const std::string& variable : variables) {
            standIn << " \"$" << variable << "\"";
            const std::string path =
                absolute ? (root / "elsewhere" / variable).string() : "there/" + variable;
            environment.push_back(variable + "=" + path);
            expected += (absolute ? path : (start / path).string()) + "|";
        }
        standIn << " > '" << told.string() << "'\n";
        {
            std::ofstream file(tree.program);
            file << standIn.str();
        }
        for (const fs::path& script : {tree.launcher, tree.program}) {
            fs::permissions(script, fs::perms::owner_all);
        }
        const Started run = startIn(tree.launcher, start, false, root / "err.txt", environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(testsupport::fileText(told), expected);
    }
}

}  // namespace
