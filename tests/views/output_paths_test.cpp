// SPDX-License-Identifier: MIT
// Where a run's outputs go when their paths are not plain: links planted in shared folders,
// the run's own names taken by something else, folders spelt several ways or that cannot be
// examined, and standard output named as an output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "child_process.h"
#include "file_text.h"
#include "run_files.h"

namespace viewstest {
namespace {

namespace fs = std::filesystem;
using testsupport::fileText;
using namespace std::chrono_literals;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr auto kRunTimeout = 120s;
// A user of no one on the machine, the owner of what a test plants as another user's.
constexpr uid_t kOther = 54321;

struct Ran {
    int status = -1;
    std::string out, err;
};

// The demonstration with env (and no key presses unless env gives some), its standard output
// and error kept in files of the folder.
Ran runDemo(const fs::path& folder, Environment env) {
    ChildOptions options;
    options.argv = {LCD_DEMO_SIM};
    options.folder = LCD_SOURCE_DIR;
    options.env = std::move(env);
    options.stdoutPath = (folder / "stdout.txt").string();
    options.stderrPath = (folder / "stderr.txt").string();
    Child run;
    std::string error;
    Ran ran;
    if (!run.start(options, error)) {
        ran.err = error;
        return ran;
    }
    ran.status = run.wait(kRunTimeout).value_or(-1);
    ran.out = fileText(options.stdoutPath);
    ran.err = fileText(options.stderrPath);
    fs::remove(options.stdoutPath);
    fs::remove(options.stderrPath);
    return ran;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

#define SKIP_UNLESS_ROOT()                                         \
    if (::geteuid() != 0) {                                        \
        GTEST_SKIP() << "planting another user's link needs root"; \
    }

// The files the run names itself in BOARDSIM_OUT are replaced whole: a link, a FIFO or a
// device planted at one of their names is never written through.
TEST(OutputPaths, TheRunsOwnFilesReplaceWhatStandsAtTheirNames) {
    const auto folder = freshFolder("own-names");
    const fs::path out = folder / "out";
    const fs::path victim = folder / "victim.txt";
    struct Case {
        const char* name;
        const char* planted;  // in BOARDSIM_OUT
        enum { LinkToVictim, LinkToStdout, Fifo } kind;
    };
    const Case cases[] = {
        {"the report, a link to another file", "report.txt", Case::LinkToVictim},
        {"the report, a link to standard output", "report.txt", Case::LinkToStdout},
        {"a snapshot, a link to another file", "01-demo-screen.png", Case::LinkToVictim},
        {"the final snapshot, a FIFO nobody reads", "04-final.png", Case::Fifo},
    };
    const Ran plain =
        runDemo(folder, {{"BOARDSIM_OUT", (folder / "plain").string()}, {"BOARDSIM_KEYS", ""}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(victim) << "precious";
        const fs::path planted = out / c.planted;
        switch (c.kind) {
            case Case::LinkToVictim:
                fs::create_symlink(victim, planted);
                break;
            case Case::LinkToStdout:
                fs::create_symlink("/dev/stdout", planted);
                break;
            case Case::Fifo:
                ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
                break;
        }
        const Ran ran = runDemo(folder, {{"BOARDSIM_OUT", out.string()}, {"BOARDSIM_KEYS", ""}});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ran.out, plain.out);
        EXPECT_EQ(fileText(victim.string()), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted)));
        EXPECT_EQ(fileText(planted.string()), fileText((folder / "plain" / c.planted).string()));
        EXPECT_EQ(namesIn(out), namesIn(folder / "plain"));
    }
}

// A path the user names may be a link, followed only where the kernel's rule for sticky
// world-writable folders would: another user's link in such a folder is refused before
// anything runs, and what it points at is left alone.
TEST(OutputPaths, AnotherUsersLinkInASharedFolderIsRefused) {
    SKIP_UNLESS_ROOT();
    const auto folder = freshFolder("planted");
    const fs::path shared = folder / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path victim = folder / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "file.gif") << "precious";
    const auto plant = [&](const std::string& name, const fs::path& target) {
        const fs::path link = shared / name;
        fs::create_symlink(target, link);
        EXPECT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
        return link.string();
    };
    const std::string toFolder = plant("out", victim);
    const std::string toFile = plant("run.gif", victim / "file.gif");
    const std::string refusal =
        " is a link in a sticky world-writable folder that neither the runner nor the folder's "
        "owner owns\n";
    struct Case {
        const char* variable;
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {"BOARDSIM_OUT", toFolder,
         "boardsim: BOARDSIM_OUT: cannot use the folder \"" + toFolder + "\": \"" + toFolder +
             "\"" + refusal},
        {"BOARDSIM_TRACE", toFolder + "/trace.txt",
         "boardsim: BOARDSIM_TRACE: cannot open \"" + toFolder + "/trace.txt\": \"" + toFolder +
             "\"" + refusal},
        {"BOARDSIM_RECORD", toFile,
         "boardsim: BOARDSIM_RECORD: cannot create \"" + toFile + "\": \"" + toFile + "\"" +
             refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        Environment env{{c.variable, c.value}, {"BOARDSIM_KEYS", ""}};
        if (std::string(c.variable) != "BOARDSIM_OUT") {
            env.emplace_back("BOARDSIM_OUT", (folder / "out").string());
        }
        const Ran ran = runDemo(folder, env);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.message);
        EXPECT_EQ(namesIn(victim), std::set<std::string>{"file.gif"});
        EXPECT_EQ(fileText((victim / "file.gif").string()), "precious");
    }
}

// A folder the system will not let the run examine or make is a setting that cannot be met:
// a line that names the setting and the reason, status 2, nothing written.
TEST(OutputPaths, AFolderThatCannotBeExaminedIsAClearError) {
    const auto folder = freshFolder("unexaminable");
    const fs::path loop = folder / "loop";
    fs::create_symlink("loop", loop);
    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        Environment env;
        std::string message;
    };
    const std::vector<Case> cases{
        {"an output folder behind a loop of links",
         {{"BOARDSIM_OUT", (loop / "out").string()}},
         "boardsim: BOARDSIM_OUT: cannot use the folder \"" + (loop / "out").string() +
             "\": Too many levels of symbolic links\n"},
        {"an output folder whose name is too long",
         {{"BOARDSIM_OUT", (folder / longName).string()}},
         "boardsim: BOARDSIM_OUT: cannot create the folder \"" + (folder / longName).string() +
             "\": File name too long\n"},
        {"a trace behind a loop of links",
         {{"BOARDSIM_OUT", (folder / "out").string()},
          {"BOARDSIM_TRACE", (loop / "trace.txt").string()}},
         "boardsim: BOARDSIM_TRACE: cannot open \"" + (loop / "trace.txt").string() +
             "\": Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env = c.env;
        env.emplace_back("BOARDSIM_KEYS", "");
        const Ran ran = runDemo(folder, env);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.message);
        // At most the output folder, made before the trace is opened, and empty.
        std::set<std::string> names = namesIn(folder);
        EXPECT_TRUE(namesIn(folder / "out").empty());
        names.erase("out");
        EXPECT_EQ(names, (std::set<std::string>{"loop"}));
    }
}

// The same-file check takes BOARDSIM_OUT as one folder however it is spelt, whether it exists
// yet or not: a trace at one of the run's own names there is refused.
TEST(OutputPaths, OneFolderSpeltSeveralWaysIsOneFolder) {
    const auto folder = freshFolder("spellings");
    const std::string out = (folder / "new").string();
    struct Case {
        std::string out, trace, message;
    };
    const std::vector<Case> cases{
        {out + "/", out + "/03-key-map.png", "is named like a snapshot"},
        {out + "/.", out + "/03-key-map.png", "is named like a snapshot"},
        {out + "//", out + "/report.txt", "is the report.txt"},
        {(folder / "." / "new" / "").string(), out + "/report.txt", "is the report.txt"},
        {out, out + "/./01-demo-screen.png", "is named like a snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " and " + c.trace);
        const Ran ran = runDemo(folder, {{"BOARDSIM_OUT", c.out}, {"BOARDSIM_TRACE", c.trace}});
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "boardsim: BOARDSIM_TRACE: \"" + c.trace + "\" " + c.message +
                               " that the run writes in BOARDSIM_OUT\n");
        EXPECT_EQ(namesIn(folder), std::set<std::string>{});
    }
}

// Standard output a file and the trace /dev/stdout (or a link to it): both reach one open
// file description and are written as the shell's 2>&1 would, appended, both whole.
TEST(OutputPaths, StandardOutputAsATraceKeepsBothWhole) {
    const auto folder = freshFolder("stdout-trace");
    fs::create_symlink("/dev/stdout", folder / "to-stdout.txt");
    const Ran apart = runDemo(folder, {{"BOARDSIM_OUT", (folder / "apart").string()},
                                       {"BOARDSIM_TRACE", (folder / "trace.txt").string()}});
    ASSERT_EQ(apart.status, 0) << apart.err;
    const std::string trace = fileText((folder / "trace.txt").string());
    ASSERT_FALSE(trace.empty());
    for (const std::string& path :
         {std::string("/dev/stdout"), (folder / "to-stdout.txt").string()}) {
        SCOPED_TRACE(path);
        const Ran ran = runDemo(
            folder, {{"BOARDSIM_OUT", (folder / "together").string()}, {"BOARDSIM_TRACE", path}});
        EXPECT_EQ(ran.status, 0) << ran.err;
        // Each line is the program's or the trace's; each kept its order and lost nothing.
        std::string program, traced;
        std::istringstream lines(ran.out);
        for (std::string line; std::getline(lines, line);) {
            (std::isdigit(static_cast<unsigned char>(line[0])) ? traced : program) += line + "\n";
        }
        EXPECT_EQ(program, apart.out);
        EXPECT_EQ(traced, trace);
    }
}

}  // namespace
}  // namespace viewstest
