// SPDX-License-Identifier: MIT
// The environment settings: what each value means, and a clear error for every malformed one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "case_name.h"
#include "settings.h"

namespace {

using boardsim::KeyPress;
using boardsim::KeyScript;
using boardsim::Settings;
using boardsim::View;

using Environment = std::map<std::string, std::string>;

// Runs the parser on a map in place of the process environment, so a variable set in the shell or
// by another test cannot change a result. The parser's verdict is returned as it is; the settings
// and the message come back through the two references.
bool read(const Environment& environment, Settings& settings, std::string& error) {
    // The lookup hands out pointers into the map's own strings. A braced map in a call lives until
    // the end of that full expression, so the pointers hold for the whole parse but not after it.
    return boardsim::readSettings(
        [&environment](const char* name) -> const char* {
            const auto found = environment.find(name);
            // Null stands for a variable that is not set and "" for one set to nothing, and the
            // two must stay apart: without BOARDSIM_KEYS the default script is played, while an
            // empty one means no presses at all.
            return found == environment.end() ? nullptr : found->second.c_str();
        },
        settings, error);
}

// Appends the text whole each time, so a character of several bytes is not split. The three bytes
// of "€" taken 80 times give 80 characters in 240 bytes; zero times gives an empty string.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t at = 0; at < times; ++at) {
        out += text;
    }
    return out;
}

TEST(SettingsTest, DefaultsWithNothingSet) {
    Settings settings;
    std::string error;
    ASSERT_TRUE(read({}, settings, error)) << error;
    EXPECT_EQ(settings.out, "sim-out");
    // Every input in polling order, 200 ms each, one every 500 ms from 300 ms.
    const KeyScript expected = {{0, 300, 200},  {1, 800, 200},  {2, 1300, 200}, {3, 1800, 200},
                                {4, 2300, 200}, {5, 2800, 200}, {6, 3300, 200}, {7, 3800, 200}};
    EXPECT_EQ(settings.keys, expected);
    // The last default press starts at 3800 ms and is held for 200, so it is released at 4000;
    // with no BOARDSIM_END the run goes on for 300 ms more.
    EXPECT_EQ(settings.runEndMs(), 4300u);
    EXPECT_TRUE(settings.root);
    EXPECT_FALSE(settings.failInit);
    EXPECT_FALSE(settings.realtime);
    EXPECT_EQ(settings.view, View::None);
    EXPECT_TRUE(settings.trace.empty());
    EXPECT_TRUE(settings.record.empty());
    EXPECT_EQ(settings.stages, boardsim::StageNames());
}

TEST(SettingsTest, ValuesAsGiven) {
    Settings settings;
    std::string error;
    ASSERT_TRUE(read({{"BOARDSIM_OUT", "out dir"},
                      {"BOARDSIM_KEYS", "K2@0+1,UP@100+250,UP@350+10"},
                      {"BOARDSIM_TRACE", "t.txt"},
                      {"BOARDSIM_ROOT", "0"},
                      {"BOARDSIM_FAIL_INIT", "1"},
                      {"BOARDSIM_RECORD", "run.gif"},
                      {"BOARDSIM_STAGES", "splash,chart 2"}},
                     settings, error))
        << error;
    EXPECT_EQ(settings.out, "out dir");
    // The first number of a press is the input's place in the polling order, 6 for K2 and 0 for
    // UP. The second UP starts at 350 ms, exactly when the first is released (100 + 250), and that
    // does not count as an overlap.
    EXPECT_EQ(settings.keys, (KeyScript{{6, 0, 1}, {0, 100, 250}, {0, 350, 10}}));
    EXPECT_EQ(settings.runEndMs(), 360u + 300u);
    EXPECT_EQ(settings.trace, "t.txt");
    EXPECT_FALSE(settings.root);
    EXPECT_TRUE(settings.failInit);
    EXPECT_EQ(settings.record, "run.gif");
    // The comma separates names, and a space inside a name is kept.
    EXPECT_EQ(settings.stages, boardsim::StageNames({"splash", "chart 2"}));
}

// A stage name is measured in characters: up to 200 of them, also of several bytes each, as
// long as the snapshot's file name stays within a name's 255 bytes.
TEST(SettingsTest, StageNamesUpToTheirLimits) {
    // The first name is at the limit of 200 characters. The names of 120 two-byte and 80
    // three-byte characters are both 240 bytes long, the limit in bytes. With the number, the dash
    // and ".png" around it, a name of 240 bytes leaves room for ten digits within 255.
    for (const std::string& name :
         {std::string(200, 'a'), repeated("\xc3\xa9", 70), repeated("\xc3\xa9", 120),
          repeated("\xe2\x82\xac", 80), std::string("\xf0\x9f\x93\x88 chart")}) {
        Settings settings;
        std::string error;
        EXPECT_TRUE(read({{"BOARDSIM_STAGES", name}}, settings, error)) << error;
        EXPECT_EQ(settings.stages, boardsim::StageNames({name}));
    }
}

// A person watching presses the keys: a view has no scripted presses unless a script is given.
TEST(SettingsTest, AViewPlaysNoDefaultScript) {
    Settings watched;
    std::string error;
    ASSERT_TRUE(read({{"BOARDSIM_VIEW", "terminal"}}, watched, error)) << error;
    EXPECT_TRUE(watched.keys.empty());

    // A fresh object, so that nothing from the first parse can pass for a result of this one.
    Settings scripted;
    ASSERT_TRUE(read({{"BOARDSIM_VIEW", "window"}, {"BOARDSIM_KEYS", "K1@0+10"}}, scripted, error))
        << error;
    EXPECT_EQ(scripted.keys, (KeyScript{{5, 0, 10}}));
}

struct EndCase {
    const char* name;
    Environment environment;
    // Without a value the run has no end of its own. That differs from 0, which ends it at the
    // first input read.
    std::optional<uint64_t> endMs;
    bool realtime;
};

class RunEndTest : public ::testing::TestWithParam<EndCase> {};

// The end and the pacing are checked on the same parse because a view changes both: it removes the
// default end and turns real time on, unless BOARDSIM_END or BOARDSIM_REALTIME says otherwise.
TEST_P(RunEndTest, EndsWhenExpected) {
    Settings settings;
    std::string error;
    ASSERT_TRUE(read(GetParam().environment, settings, error)) << error;
    // A given end wins over the one worked out from the script: 1234 stays 1234 although the
    // default script would give 4300. With an empty script the end is 0, without the 300 ms that
    // follow a last release.
    EXPECT_EQ(settings.runEndMs(), GetParam().endMs);
    EXPECT_EQ(settings.realtime, GetParam().realtime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunEndTest,
    ::testing::Values(
        EndCase{"EmptyScriptEndsAtTheFirstRead", {{"BOARDSIM_KEYS", ""}}, 0, false},
        EndCase{"GivenEnd", {{"BOARDSIM_END", "1234"}}, 1234, false},
        EndCase{"EndBeforeTheLastRelease", {{"BOARDSIM_END", "0"}}, 0, false},
        EndCase{"ViewRunsUntilClosedInRealTime", {{"BOARDSIM_VIEW", "window"}}, std::nullopt, true},
        EndCase{"ViewWithEndAndNoPacing",
                {{"BOARDSIM_VIEW", "terminal"}, {"BOARDSIM_END", "10"}, {"BOARDSIM_REALTIME", "0"}},
                10,
                false}),
    testsupport::CaseName{});

// Holds bare pointers, so the texts must outlive the tests: literals do, and longer values need
// strings of static lifetime.
struct MalformedCase {
    const char* variable;
    const char* value;
    const char* says;  // part of the message after "VARIABLE: "
};

// One character over the limit. These strings stand at namespace scope because the cases below
// keep the pointers from c_str().
const std::string kLongStageName(201, 'a');
// 201 characters in 402 bytes break both limits; the case below expects the message about
// characters.
const std::string kLongWideStageName = repeated("\xc3\xa9", 201);        // "é": two bytes
// 81 characters are well under 200, but 81 * 3 = 243 bytes are over 240, so this one can fail by
// its bytes alone.
const std::string kLongInBytesStageName = repeated("\xe2\x82\xac", 81);  // "€": three

// A scripted press that starts at or after the run's end could never be played.
TEST(SettingsTest, APressTheEndComesBeforeIsRejected) {
    struct Case {
        Environment environment;
        const char* error;  // empty: accepted
    };
    // In the first case K1 starts at 400 ms, the very end, so equal is already too late. In the
    // fourth UP starts at 100 and the run ends at 101: one millisecond is played, which is enough.
    const Case cases[] = {
        {{{"BOARDSIM_KEYS", "UP@100+50,K1@400+10"}, {"BOARDSIM_END", "400"}},
         "BOARDSIM_KEYS: the press \"K1@400+10\" starts at or after BOARDSIM_END (400 ms)"},
        {{{"BOARDSIM_KEYS", "K2@0+1"}, {"BOARDSIM_END", "0"}},
         "BOARDSIM_KEYS: the press \"K2@0+1\" starts at or after BOARDSIM_END (0 ms)"},
        // Held past the end, the default script, or no script at all: the run cuts it short.
        {{{"BOARDSIM_END", "1000"}}, ""},
        {{{"BOARDSIM_KEYS", "UP@100+500"}, {"BOARDSIM_END", "101"}}, ""},
        {{{"BOARDSIM_VIEW", "window"}, {"BOARDSIM_END", "10"}}, ""},
    };
    for (const Case& c : cases) {
        Settings settings;
        std::string error;
        // An empty expected text means that the parse must succeed.
        EXPECT_EQ(read(c.environment, settings, error), std::string(c.error).empty()) << error;
        // The whole message is compared, so a parse that succeeds must also leave the error empty.
        EXPECT_EQ(error, c.error);
    }
}

class MalformedSettingTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSettingTest, IsRejectedWithItsNameAndReason) {
    Settings settings;
    // A marker that is neither the default "sim-out" nor a value from the cases, so a failed parse
    // that wrote to the caller's settings would show.
    settings.out = "unchanged";
    std::string error;
    EXPECT_FALSE(read({{GetParam().variable, GetParam().value}}, settings, error));
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the variable's name.
    EXPECT_EQ(error.rfind(std::string(GetParam().variable) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(settings.out, "unchanged");
}

// No name generator is given, so gtest numbers the cases by position and one inserted in the
// middle renumbers those after it. Some literals are split because a hex escape takes in all the
// hex digits that follow: "\x9b2J" in one piece would read the 2 as part of the escape. The hold
// of twenty nines does not fit in 64 bits and has to be refused, not wrapped round.
INSTANTIATE_TEST_SUITE_P(
    Values, MalformedSettingTest,
    ::testing::Values(
        MalformedCase{"BOARDSIM_OUT", "", "empty"},
        MalformedCase{"BOARDSIM_KEYS", "UP", "expected NAME@START+HOLD"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1", "expected NAME@START+HOLD"},
        MalformedCase{"BOARDSIM_KEYS", "up@1+1", "unknown input \"up\""},
        MalformedCase{"BOARDSIM_KEYS", "K4@1+1", "unknown input \"K4\""},
        MalformedCase{"BOARDSIM_KEYS", "UP@-1+1", "whole milliseconds"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+x", "whole milliseconds"},
        MalformedCase{"BOARDSIM_KEYS", "UP@ 1+1", "whole milliseconds"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+99999999999999999999", "whole milliseconds"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+0", "at least 1 ms"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+1,", "entry 2 is empty"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+1,,K1@5+1", "entry 2"},
        MalformedCase{"BOARDSIM_KEYS", "UP@100+100,UP@150+10",
                      "UP is pressed at 150 ms while still held from 100 ms"},
        MalformedCase{"BOARDSIM_END", "soon", "\"soon\" is not a whole number"},
        MalformedCase{"BOARDSIM_END", "", "is not a whole number"},
        MalformedCase{"BOARDSIM_END", "+5", "is not a whole number"},
        // What is quoted cannot work the terminal.
        MalformedCase{"BOARDSIM_END", "\x1b[2J\\", "\"\\x1b[2J\\\\\" is not a whole number"},
        MalformedCase{"BOARDSIM_KEYS", "UP@1+1,K1@\x07+1", "entry 2 \"K1@\\x07+1\": START"},
        // C1 controls too (CSI here), as UTF-8 and as a byte of an 8-bit character set; other
        // characters of several bytes stay, also one whose second byte is 80 to 9F.
        MalformedCase{"BOARDSIM_END",
                      "\xc2\x9b"
                      "2J",
                      "\"\\xc2\\x9b2J\" is not"},
        MalformedCase{"BOARDSIM_END",
                      "\x9b"
                      "2J",
                      "\"\\x9b2J\" is not"},
        MalformedCase{"BOARDSIM_END", "\xc3\xa9t\xc4\x81", "\"\xc3\xa9t\xc4\x81\" is not"},
        MalformedCase{"BOARDSIM_END", "1000000001", "is not a whole number"},
        MalformedCase{"BOARDSIM_TRACE", "", "empty"},
        MalformedCase{"BOARDSIM_ROOT", "yes", "neither 0 nor 1"},
        MalformedCase{"BOARDSIM_FAIL_INIT", "2", "neither 0 nor 1"},
        MalformedCase{"BOARDSIM_REALTIME", "", "neither 0 nor 1"},
        MalformedCase{"BOARDSIM_VIEW", "gtk", "neither window nor terminal"},
        MalformedCase{"BOARDSIM_RECORD", "run.png", "does not name a .gif file"},
        MalformedCase{"BOARDSIM_RECORD", ".gif", "does not name a .gif file"},
        MalformedCase{"BOARDSIM_STAGES", "", "is empty"},
        MalformedCase{"BOARDSIM_STAGES", "splash,", "name 2 \"\" is empty"},
        MalformedCase{"BOARDSIM_STAGES", ",chart", "name 1 \"\" is empty"},
        MalformedCase{"BOARDSIM_STAGES", "a/b", "name 1 \"a/b\" holds a '/'"},
        MalformedCase{"BOARDSIM_STAGES", "ok,tab\there", "name 2 holds a control"},
        MalformedCase{"BOARDSIM_STAGES", "x\x7f", "name 1 holds a control"},
        MalformedCase{"BOARDSIM_STAGES", kLongStageName.c_str(), "longer than 200 characters"},
        // Characters are counted as UTF-8 code points, and what is not UTF-8 is refused.
        MalformedCase{"BOARDSIM_STAGES", kLongWideStageName.c_str(), "longer than 200 characters"},
        MalformedCase{"BOARDSIM_STAGES", "ok,caf\xe9", "name 2 is not valid UTF-8"},
        MalformedCase{"BOARDSIM_STAGES", "\xc0\xaf", "name 1 is not valid UTF-8"},
        MalformedCase{"BOARDSIM_STAGES",
                      "a\xc2\x85"
                      "b",
                      "name 1 holds a control"},
        MalformedCase{"BOARDSIM_STAGES", kLongInBytesStageName.c_str(),
                      "is 243 bytes long in UTF-8, more than the 240"}));

}  // namespace
