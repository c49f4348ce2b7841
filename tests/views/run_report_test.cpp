// SPDX-License-Identifier: MIT
#include "run_report.h"
#include "file_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output_file.h"
#include "temporary_folder.h"

namespace boardsim {
namespace {

constexpr uint64_t kMs = 1'000'000;

// The row of the table that starts with the stage's name.
std::string row(const std::string& text, const std::string& stage) {
    // The trailing space stops a name from matching a longer word that begins with it, but "key"
    // would still find "key map". The first match wins, and the empty string stands for a stage
    // without a row, which some tests expect.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(stage + " ", 0) == 0) {
            return line;
        }
    }
    return "";
}

// Stage names may hold spaces, so callers pass the name's length in bytes as skip instead of
// dropping the first word. A skip beyond the end makes substr throw, so a row that may be missing
// has to be checked for emptiness first.
std::vector<std::string> words(const std::string& line, std::size_t skip) {
    std::istringstream in(line.substr(skip));
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

TEST(BusTime, EightClockPeriodsPerByte) {
    struct Case {
        uint64_t bytes;
        uint32_t divider;
        uint64_t ns;
    };
    // A byte takes 8 * divider * 4 ns: 3 bytes at divider 2 give 3 * 8 * 2 * 4 = 192 ns. Divider 0
    // counts as 65536.
    for (const Case& c : {Case{1, 128, 4096}, Case{1000, 128, 4'096'000}, Case{3, 2, 192},
                          Case{1, 0, 8ull * 65536 * 4}}) {
        EXPECT_EQ(busNs(c.bytes, c.divider), c.ns) << c.bytes << " bytes at " << c.divider;
    }
}

// One microsecond is the last decimal of the report's millisecond columns, so a shift of kUs shows
// there as 0.001.
constexpr uint64_t kUs = 1'000;

// dataBytes leaves out the command byte, which the report adds: 32768 data bytes are expected as
// 32769. The pixels are reported before their command, yet must count to the stage that this
// command opens.
void command(RunReport& report, uint64_t ns, uint8_t code, uint32_t dataBytes,
             unsigned pixels = 0) {
    for (unsigned at = 0; at < pixels; ++at) {
        report.onPixel();
    }
    report.onCommand(ns, code, {}, dataBytes);
}

TEST(RunReport, AStageTakesTheCommandsFromItsFirstOn) {
    RunReport report([] { return 128u; });
    report.start("bring-up", 0);
    // The 0x29 command itself still belongs to the bring-up, and the new stage opens with the
    // command after it. The bring-up therefore has 1 + 2 + 1 = 4 bytes and lasts until 401 ms, not
    // 400 ms.
    report.announceStageAfter(0x29, "demonstration screen");
    command(report, 300 * kMs, 0x01, 0);
    command(report, 310 * kMs, 0x3A, 1);
    command(report, 400 * kMs, 0x29, 0);
    command(report, 401 * kMs, 0x2A, 4);
    command(report, 402 * kMs, 0x2C, 4, 2);
    report.announceStage("picture", 500 * kMs);
    report.announceStage("key map", 1500 * kMs);  // the picture had no command
    command(report, 2500 * kMs, 0x2C, 32768, 16384);
    // Announced out of order, as a person's press and a scripted one may be.
    report.announceStage("K2 press", 3100 * kMs);
    // The commands below fall to the stages by time, not by the order of the announcements: the
    // one at 3000.001 ms is K1's, and the one at 3150 ms, after K2's announced 3100 ms, is K2's.
    report.announceStage("K1 press", 3000 * kMs);
    command(report, 3000 * kMs + kUs, 0x2A, 4);
    command(report, 3150 * kMs, 0x2B, 4);
    report.finish(3200 * kMs);

    const std::string text = report.text();
    // bytes, commands, pixels, virtual ms
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"bring-up", {"4", "3", "0", "401.000"}},
        {"demonstration screen", {"10", "2", "2", "99.000"}},
        {"picture", {"0", "0", "0", "2000.000"}},
        {"key map", {"32769", "1", "16384", "500.001"}},
        {"K1 press", {"5", "1", "0", "149.999"}},
        {"K2 press", {"5", "1", "0", "50.000"}},
        {"all", {"32793", "8", "16386", "3200.000"}},
    };
    // A stage with commands runs from its first command, one without from its announcement. The
    // picture lasts from 500 to 2500 ms, the key map from 2500 to 3000.001 ms and K1 from there to
    // 3150 ms. The stage times add up to the 3200 ms of the whole run, with no gap or overlap.
    for (const auto& [stage, want] : expected) {
        SCOPED_TRACE(stage);
        const std::string line = row(text, stage);
        ASSERT_FALSE(line.empty()) << text;
        std::vector<std::string> got = words(line, stage.size());
        // Only bytes, commands, pixels and virtual time are compared here. The wire times that
        // follow them are checked on the row of the whole run.
        got.resize(4);
        EXPECT_EQ(got, want) << line;
    }
    // Wire time of the whole run: 32793 bytes at 4.096 us and at 0.528 us.
    const std::vector<std::string> all = words(row(text, "all"), 3);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], "134.320");
    // 32793 * 0.528 us is 17.314704 ms, so the expected text cuts off after three decimals;
    // rounding would give 17.315.
    EXPECT_EQ(all[5], "17.314");
    EXPECT_NE(text.find("protocol notes: none\n"), std::string::npos) << text;
    const std::string last = "total: 32793 bytes, 8 commands, 16386 pixels, 3200 ms\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw instead of the test failing with a message.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Names of characters of several bytes keep the columns in line: each row's bytes column ends
// at the same character (code point) of its line.
TEST(RunReport, ColumnsStayInLineForNamesOfSeveralBytes) {
    RunReport report([] { return 128u; });
    report.start("bring-up", 0);
    command(report, 0, 0x01, 0);
    // The three names have 5, 9 and 4 bytes but 3, 7 and 1 characters, so padding by bytes would
    // shift each row by a different amount.
    const std::vector<std::string> names{"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac chart",
                                         "\xf0\x9f\x93\x88"};
    for (std::size_t at = 0; at < names.size(); ++at) {
        report.announceStage(names[at], (at + 1) * kMs);
        command(report, (at + 1) * kMs, 0x2C, 4);
    }
    report.finish(10 * kMs);
    const std::string text = report.text();
    const auto characters = [](std::string_view bytes) {
        // In UTF-8 the bytes after the first of a character have 10 as their top two bits, so
        // counting the others counts code points.
        return std::count_if(bytes.begin(), bytes.end(), [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        });
    };
    // Where the first column after the name ends, in characters.
    const auto bytesColumnEnd = [&](const std::string& name) {
        const std::string line = row(text, name);
        // The search starts at the name's length in bytes, because find works on bytes; only the
        // cut line is then counted in characters. The end of the number is taken, not its start,
        // since numbers of different lengths line up on the right.
        const std::size_t number = line.find_first_not_of(' ', name.size());
        return characters(line.substr(0, line.find(' ', number)));
    };
    const auto wanted = bytesColumnEnd("stage");
    for (const std::string& name :
         {std::string("bring-up"), names[0], names[1], names[2], std::string("all")}) {
        EXPECT_EQ(bytesColumnEnd(name), wanted) << name << " in\n" << text;
    }
}

// A stage announced after a pause is one only with a command of its own: after the last
// command it gives no row and the last pause counts to the stage before; a press at the end is
// a row all the same.
TEST(RunReport, APauseAtTheEndCountsToTheLastStageWithACommand) {
    for (const bool press : {false, true}) {
        SCOPED_TRACE(press);
        RunReport report([] { return 128u; });
        report.start("bring-up", 0);
        command(report, 0, 0x01, 0);
        // The command at exactly the announced time already belongs to the new stage.
        report.announceStage("blue", kMs, RunReport::Until::ItsFirstCommand);
        command(report, kMs, 0x2C, 32768, 16384);
        report.announceStage("stage-3", 1200 * kMs, RunReport::Until::ItsFirstCommand);
        if (press) {
            // The press has no command either, but it was announced without ItsFirstCommand and so
            // keeps its row. It ends blue at 2000 ms, 1999 ms after blue's start at 1 ms; without
            // it blue runs to the finish at 2200 ms.
            report.announceStage("press K1", 2000 * kMs);
        }
        report.finish(2200 * kMs);
        const std::string text = report.text();
        EXPECT_EQ(row(text, "stage-3"), "") << text;
        std::vector<std::string> blue = words(row(text, "blue"), 4);
        blue.resize(4);
        EXPECT_EQ(blue, (std::vector<std::string>{"32769", "1", "16384",
                                                  press ? "1999.000" : "2199.000"}))
            << text;
        EXPECT_EQ(row(text, "press K1").empty(), !press) << text;
    }
}

TEST(RunReport, PricesEachCommandAtTheClockInForce) {
    uint32_t divider = 128;
    // The divider is captured by reference, so the report sees the change between the two
    // commands. The sum is 4.096 + 0.064 = 4.160 ms; pricing both at the last divider would give
    // 0.128 ms.
    RunReport report([&divider] { return divider; });
    report.start("bring-up", 0);
    command(report, kMs, 0x2C, 999);  // 1000 bytes at 4.096 us
    divider = 2;
    command(report, 2 * kMs, 0x2C, 999);  // 1000 bytes at 64 ns
    report.finish(3 * kMs);
    const std::vector<std::string> all = words(row(report.text(), "all"), 3);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], "4.160");
}

TEST(RunReport, ListsTheProtocolNotesWithTheirTimes) {
    RunReport report([] { return 128u; });
    report.start("bring-up", 0);
    for (std::size_t at = 0; at < RunReport::kKeptNotes + 3; ++at) {
        report.onNote(2 * kMs + 500'000, "command 3 ms after reset");
    }
    report.finish(10 * kMs);
    const std::string text = report.text();
    // The heading counts every note, including those past the kept 200, and 2,500,000 ns is
    // printed as 2.500 ms.
    EXPECT_NE(text.find("protocol notes: 203\n  2.500 ms: command 3 ms after reset\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  ... and 3 more\n"), std::string::npos);
}

// The notes kept are listed; a line for the rest only when there are more.
TEST(RunReport, SaysHowManyNotesWereLeftOutOnlyWhenSome) {
    for (const std::size_t notes :
         {std::size_t{1}, RunReport::kKeptNotes, RunReport::kKeptNotes + 1}) {
        SCOPED_TRACE(notes);
        RunReport report([] { return 128u; });
        report.start("bring-up", 0);
        for (std::size_t at = 0; at < notes; ++at) {
            report.onNote(kMs, "a note");
        }
        report.finish(2 * kMs);
        const std::string text = report.text();
        EXPECT_NE(text.find("protocol notes: " + std::to_string(notes) + "\n"), std::string::npos);
        const bool leftOut = notes > RunReport::kKeptNotes;
        // The note's own text must not end in " more", or this search would find it in place of
        // the closing line.
        EXPECT_EQ(text.find(" more\n") != std::string::npos, leftOut) << text;
        if (leftOut) {
            EXPECT_NE(text.find("  ... and 1 more\n"), std::string::npos) << text;
        }
    }
}

// The total's whole milliseconds are the run's virtual time rounded, half up.
TEST(RunReport, TheTotalRoundsItsMilliseconds) {
    struct Case {
        uint64_t endNs;
        const char* total;
    };
    // The cases lie on both sides of the half: 2.499999 ms gives 2 and 2.5 ms gives 3. The last,
    // one nanosecond short of 1 ms, must not be cut to 0.
    for (const Case& c : {Case{2 * kMs + 499'999, " 2 ms\n"}, Case{2 * kMs + 500'000, " 3 ms\n"},
                          Case{2 * kMs + 999'999, " 3 ms\n"}, Case{kMs - 1, " 1 ms\n"}}) {
        SCOPED_TRACE(c.endNs);
        RunReport report([] { return 128u; });
        report.start("bring-up", 0);
        report.finish(c.endNs);
        // A run without any command still ends in a total line, and the pixel count in front ties
        // the match to that line.
        EXPECT_TRUE(report.text().ends_with(std::string("0 pixels,") + c.total)) << report.text();
    }
}

TEST(RunReport, WritesItsTextOrSaysWhyNot) {
    RunReport report([] { return 128u; });
    report.start("bring-up", 0);
    command(report, 0, 0x01, 0);
    report.finish(kMs);
    std::string error;
    const testsupport::TemporaryFolder folder("run-report-");
    const auto path = folder / "report.txt";
    ASSERT_TRUE(writeOutputFile(path.string(), report.text(), error)) << error;
    EXPECT_EQ(testsupport::fileText(path), report.text());

    // The parent folder is not created, so the write has to fail, and the error must name the path
    // it was given.
    const std::string missing = (folder / "missing" / "report.txt").string();
    EXPECT_FALSE(writeOutputFile(missing, report.text(), error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
}

}  // namespace
}  // namespace boardsim
