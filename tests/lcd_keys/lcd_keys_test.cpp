// SPDX-License-Identifier: MIT
// lcd-keys run as a process on the kernel door: the keys the uinput stand-in gets for a key
// script (at the script's times, no repeats of its own: the kernel repeats), the key map by file
// and option, the refusals with their reason and remedy, and a clean end on SIGTERM.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_mount_namespace.h"
#include "program_run.h"
#include "temporary_folder.h"

namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::ProgramRun;
using testsupport::TemporaryFolder;
using testsupport::Variables;

// A line of the door's log: "WHAT ARGS... MICROSECONDS".
struct LogLine {
    std::string what;
    std::vector<std::string> args;
    uint64_t us = 0;
};

std::vector<LogLine> readLog(const std::filesystem::path& path) {
    std::vector<LogLine> lines;
    std::ifstream file(path);
    for (std::string text; std::getline(file, text);) {
        std::istringstream words(text);
        LogLine line;
        words >> line.what;
        std::vector<std::string> rest;
        for (std::string word; words >> word;) {
            rest.push_back(word);
        }
        if (!rest.empty()) {
            line.us = std::stoull(rest.back());
            rest.pop_back();
        }
        line.args = rest;
        lines.push_back(line);
    }
    return lines;
}

// "CODE VALUE at MS" for each key written, MS after the first line was watched.
std::vector<std::string> keysTyped(const std::vector<LogLine>& log) {
    std::vector<std::string> keys;
    uint64_t start = 0;
    for (const LogLine& line : log) {
        if (line.what == "watch" && start == 0) {
            start = line.us;
        } else if (line.what == "key") {
            keys.push_back(line.args.at(0) + " " + line.args.at(1) + " at " +
                           std::to_string((line.us - start + 500) / 1000));
        }
    }
    return keys;
}

std::vector<std::string> what(const std::vector<LogLine>& log) {
    std::vector<std::string> names;
    for (const LogLine& line : log) {
        if (line.what != "watch" && line.what != "key") {
            names.push_back(line.what + (line.args.empty() ? "" : " " + line.args[0]));
        }
    }
    return names;
}

class LcdKeys : public ::testing::Test {
  protected:
    Variables env(const std::string& keys, const std::string& end) const {
        return {{"BOARDSIM_OUT", (folder_ / "out").string()},
                {"BOARDSIM_KEYS", keys},
                {"BOARDSIM_END", end},
                {"KERNELDOOR_LOG", log().string()}};
    }
    ProgramRun run(const std::string& keys, std::vector<std::string> args,
                   Variables more = {}) const {
        Variables variables = env(keys, "1500");
        variables.insert(variables.end(), more.begin(), more.end());
        return testsupport::runProgram(LCD_KEYS_SIM, {.args = args, .env = variables});
    }
    std::filesystem::path log() const { return folder_ / "door.log"; }
    std::string file(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    }

    TemporaryFolder folder_{"lcd-keys-"};
};

// Each press and release once, at the script's time and the debounce after; the device is a
// keyboard of the default keys with the kernel's repeat, and no repeat of lcd-keys' own.
TEST_F(LcdKeys, TypesTheScriptedKeys) {
    const ProgramRun ran = run("UP@100+50,K1@300+700,PRESS@320+10", {"-c", file("empty", "")});
    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    const std::vector<LogLine> lines = readLog(log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().what, "create");
    EXPECT_THAT(lines.front().args,
                ElementsAre("lcd-keys", "types=1,20", "keys=2,3,4,28,103,105,106,108"));
    EXPECT_THAT(keysTyped(lines), ElementsAre("103 1 at 105", "103 0 at 155", "2 1 at 305",
                                              "28 1 at 325", "28 0 at 335", "2 0 at 1005"));
}

struct MapCase {
    const char* name;
    const char* file;
    std::vector<std::string> args;
    const char* typed;  // for K1, PRESS, UP held in turn
};

class LcdKeysMap : public LcdKeys, public ::testing::WithParamInterface<MapCase> {};

TEST_P(LcdKeysMap, TypesWhatTheMapSays) {
    const MapCase& which = GetParam();
    std::vector<std::string> args = {"-c", file("map.conf", which.file)};
    args.insert(args.end(), which.args.begin(), which.args.end());
    const ProgramRun ran = run("K1@10+10,PRESS@30+10,UP@50+10", args);
    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    std::string typed;
    for (const std::string& key : keysTyped(readLog(log()))) {
        if (key.find(" 1 at") != std::string::npos) {
            typed.append(typed.empty() ? "" : ",").append(key.substr(0, key.find(' ')));
        }
    }
    EXPECT_EQ(typed, which.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, LcdKeysMap,
    ::testing::Values(
        MapCase{"Default", "", {}, "2,28,103"},
        MapCase{"File",
                "# the keys of a media player\nK1 = KEY_PLAYPAUSE\n\n"
                "PRESS=KEY_SPACE  # select\ndebounce = 2\n",
                {},
                "164,57,103"},
        MapCase{
            "OptionOverFile", "K1 = KEY_PLAYPAUSE\n", {"-m", "K1=KEY_ESC, UP = 105"}, "1,28,105"},
        MapCase{"TwoOptions", "", {"--map", "K1=KEY_A", "-m", "PRESS=KEY_B"}, "30,48,103"},
        MapCase{"CrLfLines",
                "# saved on another system\r\nK1 = KEY_PLAYPAUSE\r\n\r\nPRESS=KEY_SPACE  # x\r\n"
                "UP = 105\r\ndebounce = 2\r\n",
                {},
                "164,57,105"},
        MapCase{"ByteOrderMark", "\xEF\xBB\xBFK1 = KEY_ESC\nUP=KEY_W", {}, "1,28,17"},
        MapCase{"KeyMaxAsNumber", "", {"-m", "K1=767"}, "767,28,103"},
        MapCase{"ButtonName", "", {"-m", "K1=KEY_ESC,PRESS=BTN_LEFT"}, "1,272,103"},
        MapCase{"NameOfTheHeaderOnly", "K1 = KEY_ZOOMRESET\nUP = KEY_MACRO30\n", {}, "420,28,685"},
        MapCase{"AliasName", "K1 = KEY_HANGUEL\n", {}, "122,28,103"}),
    [](const ::testing::TestParamInfo<MapCase>& param) { return std::string(param.param.name); });

// The debounce at the ends of its range, by option and by file, is the one the kernel applies.
TEST_F(LcdKeys, DebounceAtTheEndsOfItsRange) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::vector<std::string> typed;
    };
    for (const Case& which :
         {Case{{"-d", "0"}, "", {"103 1 at 100", "103 0 at 1300"}},
          Case{{"--debounce", "1000"}, "", {"103 1 at 1100"}},
          Case{{}, "debounce = 1000\n", {"103 1 at 1100"}},
          Case{{"-d", "0"}, "debounce = 1000\n", {"103 1 at 100", "103 0 at 1300"}}}) {
        SCOPED_TRACE(which.file + (which.args.empty() ? "" : " " + which.args.back()));
        std::filesystem::remove(log());
        std::vector<std::string> args = {"-c", file("map.conf", which.file)};
        args.insert(args.end(), which.args.begin(), which.args.end());
        const ProgramRun ran = run("UP@100+1200", args);
        EXPECT_EQ(ran.exitStatus, 0) << ran.err;
        EXPECT_THAT(keysTyped(readLog(log())), ::testing::ElementsAreArray(which.typed));
    }
}

struct RefusalCase {
    const char* name;
    std::string file;
    std::vector<std::string> args;
    Variables env;
    int status;
    std::string says;
};

class LcdKeysRefuses : public LcdKeys, public ::testing::WithParamInterface<RefusalCase> {};

// A wrong setting or a board it cannot have: the reason and the remedy, no device made, the
// lines released.
TEST_P(LcdKeysRefuses, SaysWhyAndWhatToDo) {
    const RefusalCase& which = GetParam();
    std::vector<std::string> args = {"-c", file("map.conf", which.file)};
    args.insert(args.end(), which.args.begin(), which.args.end());
    const ProgramRun ran = run("K1@10+10", args, which.env);
    EXPECT_EQ(ran.exitStatus, which.status);
    EXPECT_THAT(ran.err, HasSubstr(which.says));
    // What it quotes is cut short and reaches the terminal with no control character.
    EXPECT_LT(ran.err.size(), 2000u);
    for (const char c : ran.err) {
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << "control character " << int(c) << " in " << ran.err;
    }
    for (const LogLine& line : readLog(log())) {
        EXPECT_NE(line.what, "create");
        EXPECT_NE(line.what, "key");
    }
    const std::vector<LogLine> lines = readLog(log());
    if (!lines.empty()) {
        EXPECT_EQ(lines.back().what, "release");  // the inputs were had and let go again
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LcdKeysRefuses,
    ::testing::Values(
        RefusalCase{"LinesBusy",
                    "",
                    {},
                    {{"KERNELDOOR_HELD", "13=lcd_demo_kernel"}},
                    1,
                    "GPIO 13 is busy: it is held by \"lcd_demo_kernel\"; stop that program"},
        RefusalCase{"NoUinput",
                    "",
                    {},
                    {{"KERNELDOOR_UINPUT", "absent"}},
                    1,
                    "/dev/uinput is missing: load the uinput module with 'sudo modprobe uinput'"},
        RefusalCase{"UinputDenied",
                    "",
                    {},
                    {{"KERNELDOOR_UINPUT", "denied"}},
                    1,
                    "the user must be in the group input"},
        RefusalCase{"UnknownKey", "", {"-m", "K1=KEY_NOPE"}, {}, 2, "unknown key \"KEY_NOPE\""},
        RefusalCase{"UnknownInput", "", {"-m", "K4=KEY_A"}, {}, 2, "\"K4=KEY_A\" is not INPUT=KEY"},
        RefusalCase{"BadFileLine", "K1 = KEY_A\nK2 KEY_B\n", {}, {}, 2, "map.conf:2: \"K2 KEY_B\""},
        RefusalCase{"BadDebounce", "", {"-d", "5ms"}, {}, 2, "--debounce takes whole milliseconds"},
        RefusalCase{"Argument", "", {"extra"}, {}, 2, "unexpected argument \"extra\""},
        RefusalCase{"NulByteInKey",
                    "K1 = KEY_A\0junk\n"s,
                    {},
                    {},
                    2,
                    "map.conf:1: unknown key \"KEY_A\\x00junk\""},
        RefusalCase{"EscapesInKey",
                    "\nK1 = \x1b[2J\x1b]0;x\x07KEY_A\n",
                    {},
                    {},
                    2,
                    "map.conf:2: unknown key \"\\x1b[2J\\x1b]0;x\\x07KEY_A\""},
        RefusalCase{"C1ControlInKey",
                    "K1 = \xc2\x9b"
                    "31mKEY_A\n",
                    {},
                    {},
                    2,
                    "unknown key \"\\u{009b}31mKEY_A\""},
        RefusalCase{"ByteOrderMarkInside",
                    "K1 = KEY_A\n\xEF\xBB\xBFK2 = KEY_B\n",
                    {},
                    {},
                    2,
                    "map.conf:2: \"\\u{feff}K2 = KEY_B\" is not INPUT=KEY"},
        RefusalCase{"NotUtf8", "K1 = KEY_\xff\xc3\n", {}, {}, 2, "unknown key \"KEY_\\xff\\xc3\""},
        RefusalCase{"LongKeyCut",
                    "K1 = " + std::string(500, 'A') + "\n",
                    {},
                    {},
                    2,
                    "unknown key \"" + std::string(60, 'A') + "...\" (a name"},
        RefusalCase{"LongLine",
                    "K1 = KEY_A\n#" + std::string(1024, 'x') + "\n",
                    {},
                    {},
                    2,
                    "map.conf:2: a line longer than 1024 bytes"},
        RefusalCase{"LargeFile",
                    std::string(65537, '\n'),
                    {},
                    {},
                    2,
                    "map.conf: larger than 65536 bytes, too large for a key map"},
        RefusalCase{"FileDebounceOverRange",
                    "debounce = 1001\n",
                    {},
                    {},
                    2,
                    "map.conf:1: debounce takes whole milliseconds from 0 to 1000"},
        RefusalCase{"DebounceOverRange",
                    "",
                    {"-d", "1001"},
                    {},
                    2,
                    "--debounce takes whole milliseconds from 0 to 1000"},
        RefusalCase{"KeyOverKeyMax",
                    "",
                    {"-m", "K1=768"},
                    {},
                    2,
                    "unknown key \"768\" (a name such as KEY_ENTER, or a number from 1 to 767)"},
        RefusalCase{"KeyZero", "", {"-m", "K1=0"}, {}, 2, "unknown key \"0\""},
        RefusalCase{
            "UnknownOption", "", {"--\x1b[2Jx"}, {}, 2, "lcd-keys: unknown option \"--\\x1b[2Jx\""},
        RefusalCase{"UnknownShortOption", "", {"-xy"}, {}, 2, "lcd-keys: unknown option \"-x\""},
        RefusalCase{"OptionWithoutValue",
                    "",
                    {"--debounce"},
                    {},
                    2,
                    "lcd-keys: option \"--debounce\" needs a value"},
        RefusalCase{
            "ArgumentEscaped", "", {"\x1b[31m"}, {}, 2, "unexpected argument \"\\x1b[31m\""},
        RefusalCase{"PathEscaped",
                    "",
                    {"-c", "/nowhere/\x1b[2J.conf"},
                    {},
                    2,
                    "lcd-keys: /nowhere/\\x1b[2J.conf: No such file or directory"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        return std::string(param.param.name);
    });

// A key it cannot write to the device ends it with status 1 and the reason, at the first key,
// with the device removed and the lines released.
TEST_F(LcdKeys, FailedWriteToTheDeviceEndsIt) {
    const ProgramRun ran =
        run("K1@10+10,K2@100+10", {"-c", file("empty", "")}, {{"KERNELDOOR_UINPUT", "gone"}});
    EXPECT_EQ(ran.exitStatus, 1);
    EXPECT_THAT(ran.err, HasSubstr(": writing to /dev/uinput failed: No such device\n"));
    EXPECT_THAT(what(readLog(log())), ElementsAre("create lcd-keys", "destroy", "release 8"));
}

// A missing file named on the command line is an error; the default one may be missing.
TEST_F(LcdKeys, MissingConfigFileNamedIsAnError) {
    const ProgramRun ran = run("K1@10+10", {"-c", (folder_ / "none.conf").string()});
    EXPECT_EQ(ran.exitStatus, 2);
    EXPECT_THAT(ran.err, HasSubstr("none.conf: No such file or directory"));
}

// What is not a regular file is refused at once, without waiting for a writer of a FIFO or
// reading an endless device; a large file without a line feed is refused without reading it
// whole, and the message stays short.
TEST_F(LcdKeys, RefusesWhatIsNoKeyMapFile) {
    const std::filesystem::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directory(folder_ / "folder");
    const std::filesystem::path large = folder_ / "large";
    {
        std::ofstream file(large);
        file << std::string(10 * 1024 * 1024, 'K');
    }
    std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {fifo, "fifo: not a regular file"},
        {folder_ / "folder", "folder: not a regular file"},
        {large, "large: larger than 65536 bytes"}};
    if (::geteuid() == 0) {
        const std::filesystem::path zero = folder_ / "zero";
        ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0600, ::makedev(1, 5)), 0)
            << std::strerror(errno);
        cases.push_back({zero, "zero: not a regular file"});
    }
    long smallestPeakKb = LONG_MAX;
    long largestPeakKb = 0;
    for (const auto& [path, says] : cases) {
        SCOPED_TRACE(path.string());
        const ProgramRun ran = run("K1@10+10", {"-c", path.string()});
        EXPECT_EQ(ran.exitStatus, 2);
        EXPECT_THAT(ran.err, HasSubstr(says));
        EXPECT_LT(ran.err.size(), 1000u);
        smallestPeakKb = std::min(smallestPeakKb, ran.peakMemoryKb);
        largestPeakKb = std::max(largestPeakKb, ran.peakMemoryKb);
    }
    // The 10 MB file is not read whole: every case takes about as much memory.
    EXPECT_LT(largestPeakKb - smallestPeakKb, 4 * 1024);
}

// The default file, /etc/lcd-keys.conf, is read when it is there; one that is there but cannot
// be read is an error, not a file skipped. Made in a private mount namespace, over an overlay
// of /etc that leaves the machine's own /etc untouched.
TEST_F(LcdKeys, ReadsTheDefaultFileAndRefusesAnUnreadableOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "an overlay of /etc and a user without rights need root";
    }
    const std::string entered = EnterPrivateMountNamespace();
    if (!entered.empty()) {
        GTEST_SKIP() << entered;
    }
    std::filesystem::create_directories(folder_ / "upper");
    std::filesystem::create_directories(folder_ / "work");
    const std::string overlay = "lowerdir=/etc,upperdir=" + (folder_ / "upper").string() +
                                ",workdir=" + (folder_ / "work").string();
    if (::mount("overlay", "/etc", "overlay", 0, overlay.c_str()) != 0) {
        GTEST_SKIP() << "no overlay of /etc: " << std::strerror(errno);
    }
    std::ofstream("/etc/lcd-keys.conf") << "K1 = KEY_ESC\n";
    const ProgramRun readable = run("K1@10+10", {});
    ::chmod("/etc/lcd-keys.conf", 0600);
    const ProgramRun unreadable = testsupport::runProgram(
        LCD_KEYS_SIM, {.env = env("K1@10+10", "1500"), .unprivileged = true});
    ::umount2("/etc", MNT_DETACH);

    EXPECT_EQ(readable.exitStatus, 0) << readable.err;
    EXPECT_THAT(keysTyped(readLog(log())), ElementsAre("1 1 at 15", "1 0 at 25"));
    EXPECT_EQ(unreadable.exitStatus, 2);
    EXPECT_EQ(unreadable.err, "lcd-keys: /etc/lcd-keys.conf: Permission denied\n");
}

// Every key of <linux/input-event-codes.h> defined there by its number is listed with it, and
// nothing that is no key (the limits).
TEST_F(LcdKeys, ListsEveryKeyOfTheHeader) {
    const ProgramRun listed = run("", {"--list"});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    std::map<std::string, unsigned> codes;
    std::istringstream lines(listed.out);
    for (std::string name, code; lines >> name >> code;) {
        codes[name] = static_cast<unsigned>(std::stoul(code));
    }
    std::ifstream header(LCD_INPUT_EVENT_CODES);
    ASSERT_TRUE(header) << "the header is part of the build's dependencies";
    unsigned checked = 0;
    for (std::string line; std::getline(header, line);) {
        // "#define KEY_ESC 1", "#define BTN_LEFT 0x110"; not "#define KEY_HANGUEL KEY_HANGEUL"
        std::istringstream words(line);
        std::string define, name, value;
        words >> define >> name >> value;
        const bool key = name.starts_with("KEY_") || name.starts_with("BTN_");
        if (define != "#define" || !key || value.empty() ||
            value.find_first_not_of("0123456789abcdefABCDEFx") != std::string::npos ||
            name == "KEY_MAX" || name == "KEY_RESERVED") {
            continue;
        }
        EXPECT_EQ(codes[name], std::stoul(value, nullptr, 0)) << name;
        ++checked;
    }
    EXPECT_GT(checked, 500u);
    EXPECT_EQ(codes.count("KEY_MAX"), 0u);
    EXPECT_EQ(codes.count("KEY_CNT"), 0u);
    EXPECT_EQ(codes.count("KEY_RESERVED"), 0u);
    EXPECT_EQ(codes["KEY_HANGUEL"], 122u);  // an alias, by the name it stands for
}

// The help and the list are the program's output: written whole, status 0; a failed write is
// status 1 and a message on standard error. The full device is a node of the test's own.
TEST_F(LcdKeys, HelpListAndTheirFailedWrite) {
    const ProgramRun help = run("", {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: lcd-keys [-c FILE]"));
    EXPECT_EQ(help.err, "");
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const std::filesystem::path full = folder_ / "full";
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0600, ::makedev(1, 7)), 0) << std::strerror(errno);
    for (const auto& [option, what] : {std::pair{"--help", "help"}, {"--list", "list of keys"}}) {
        const ProgramRun failed = testsupport::runProgram(
            "/bin/sh",
            {.args = {"-c", "exec \"$0\" \"$1\" > \"$2\"", LCD_KEYS_SIM, option, full.string()},
             .env = env("", "1500")});
        EXPECT_EQ(failed.exitStatus, 1);
        EXPECT_EQ(failed.err,
                  "lcd-keys: writing the "s + what + " failed: No space left on device\n");
        const ProgramRun closed = testsupport::runProgram(
            "/bin/sh", {.args = {"-c", "exec \"$0\" \"$1\" >&-", LCD_KEYS_SIM, option},
                        .env = env("", "1500")});
        EXPECT_EQ(closed.exitStatus, 1);
        EXPECT_THAT(closed.err, HasSubstr("lcd-keys: writing the "s + what + " failed: "));
    }
}

// How a process ended: its exit status, or -N when signal N ended it; 999 when it did not end
// within ten seconds (then it is killed).
int endOf(pid_t child) {
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 1000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0;
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return 999;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class LcdKeysSignals : public LcdKeys {
  protected:
    // lcd-keys started in real time with nothing to do, so that it sleeps until a signal; with
    // blocked, those signals held back in the mask it starts with.
    pid_t start(const std::vector<int>& blocked = {}) {
        Variables variables = env("", "60000");
        variables.push_back({"BOARDSIM_REALTIME", "1"});
        environment_ = testsupport::childEnvironment(variables);
        std::vector<char*> envp;
        for (std::string& entry : environment_) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        program_ = LCD_KEYS_SIM;
        config_ = file("empty", "");
        char option[] = "-c";
        char* argv[] = {program_.data(), option, config_.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        sigemptyset(&mask);
        for (int signal : blocked) {
            sigaddset(&mask, signal);
        }
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, program_.c_str(), nullptr, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0);
        return child;
    }
    // Waits until the device is made (false after ten seconds).
    bool created() const {
        for (int tries = 0; tries < 1000; ++tries) {
            const std::vector<LogLine> lines = readLog(log());
            if (!lines.empty() && lines.front().what == "create") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<std::string> environment_;
    std::string program_;
    std::string config_;
};

struct SignalCase {
    int signal;
    int ended;  // the exit status, or -N: ended by signal N
};

// Started in real time with nothing to do, it sleeps until a signal, then removes its device
// and lets the lines go. SIGTERM, SIGINT and SIGHUP end it with status 0; any other signal that
// ends a process ends it so, after the same clean-up.
TEST_F(LcdKeysSignals, EachEndingSignalCleansUp) {
    for (const SignalCase& which : {SignalCase{SIGTERM, 0}, SignalCase{SIGINT, 0},
                                    SignalCase{SIGHUP, 0}, SignalCase{SIGUSR1, -SIGUSR1},
                                    SignalCase{SIGALRM, -SIGALRM}, SignalCase{SIGUSR2, -SIGUSR2}}) {
        SCOPED_TRACE(strsignal(which.signal));
        std::filesystem::remove(log());
        const pid_t child = start();
        ASSERT_TRUE(created());
        ASSERT_EQ(::kill(child, which.signal), 0);
        EXPECT_EQ(endOf(child), which.ended);
        EXPECT_THAT(what(readLog(log())), ElementsAre("create lcd-keys", "destroy", "release 8"));
    }
}

// A SIGTERM that comes while it starts, before it waits for keys (here: one pending from its
// first instruction, in a mask it inherited), ends it as cleanly as a later one.
TEST_F(LcdKeysSignals, SigtermWhileStartingEndsItCleanly) {
    const pid_t child = start({SIGTERM, SIGINT, SIGHUP});
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    EXPECT_EQ(endOf(child), 0);
    EXPECT_THAT(what(readLog(log())), ElementsAre("create lcd-keys", "destroy", "release 8"));
}

}  // namespace
