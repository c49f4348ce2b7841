// SPDX-License-Identifier: MIT
// lcd-keys run as a process on the kernel door: the keys the uinput stand-in gets for a key
// script (at the script's times, no repeats of its own: the kernel repeats), the key map by file
// and option, the refusals with their reason and remedy, and a clean end on SIGTERM.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "temporary_folder.h"

namespace {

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
        MapCase{"TwoOptions", "", {"--map", "K1=KEY_A", "-m", "PRESS=KEY_B"}, "30,48,103"}),
    [](const ::testing::TestParamInfo<MapCase>& param) { return std::string(param.param.name); });

struct RefusalCase {
    const char* name;
    const char* file;
    std::vector<std::string> args;
    Variables env;
    int status;
    const char* says;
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
        RefusalCase{"Argument", "", {"extra"}, {}, 2, "unexpected argument \"extra\""}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        return std::string(param.param.name);
    });

// A missing file named on the command line is an error; the default one may be missing.
TEST_F(LcdKeys, MissingConfigFileNamedIsAnError) {
    const ProgramRun ran = run("K1@10+10", {"-c", (folder_ / "none.conf").string()});
    EXPECT_EQ(ran.exitStatus, 2);
    EXPECT_THAT(ran.err, HasSubstr("none.conf: No such file or directory"));
}

// Started in real time with nothing to do, it sleeps until SIGTERM, then removes its device and
// lets the lines go, and ends with status 0.
TEST_F(LcdKeys, EndsCleanlyOnSigterm) {
    Variables variables = env("", "60000");
    variables.push_back({"BOARDSIM_REALTIME", "1"});
    std::vector<std::string> environment = testsupport::childEnvironment(variables);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = LCD_KEYS_SIM;
    std::string config = file("empty", "");
    std::string option = "-c";
    char* argv[] = {program.data(), option.data(), config.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto created = [this] {
        const std::vector<LogLine> lines = readLog(log());
        return !lines.empty() && lines.front().what == "create";
    };
    for (int tries = 0; tries < 1000 && !created(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(created());
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 1000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0;
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "lcd-keys did not end after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_THAT(what(readLog(log())), ElementsAre("create lcd-keys", "destroy", "release 8"));
}

}  // namespace
