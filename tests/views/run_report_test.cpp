#include "run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace boardsim {
namespace {

constexpr uint64_t kMs = 1'000'000;

// The row of the table that starts with the stage's name.
std::string row(const std::string& text, const std::string& stage) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(stage + " ", 0) == 0) {
            return line;
        }
    }
    return "";
}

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
    for (const Case& c : {Case{1, 128, 4096}, Case{1000, 128, 4'096'000}, Case{3, 2, 192},
                          Case{1, 0, 8ull * 65536 * 4}}) {
        EXPECT_EQ(busNs(c.bytes, c.divider), c.ns) << c.bytes << " bytes at " << c.divider;
    }
}

TEST(RunReport, StagesCountTheTrafficBetweenTheirBoundaries) {
    RunReport report;
    report.beginStage("bring-up", 0, {}, 0);
    report.beginStage("demonstration screen", 300 * kMs, {100, 20, 0}, 128);
    report.beginStage("K1 press", 1500 * kMs, {32868, 23, 16384}, 128);
    report.finish(1700 * kMs + 600'000, {33868, 523, 16884}, 64);

    const std::string text = report.text();
    // name, then bytes, commands, pixels, virtual ms, divider, bus ms, fastest ms
    const std::vector<std::vector<std::string>> expected{
        {"100", "20", "0", "300.000", "128", "0.409", "0.052"},
        {"32768", "3", "16384", "1200.000", "128", "134.217", "17.301"},
        {"1000", "500", "500", "200.600", "64", "2.048", "0.528"},
        {"33868", "523", "16884", "1700.600", "", "136.675", "17.882"},
    };
    const std::vector<std::string> stages{"bring-up", "demonstration screen", "K1 press", "all"};
    for (std::size_t at = 0; at < stages.size(); ++at) {
        SCOPED_TRACE(stages[at]);
        const std::string line = row(text, stages[at]);
        ASSERT_FALSE(line.empty()) << text;
        std::vector<std::string> want = expected[at];
        if (want[4].empty()) {
            want.erase(want.begin() + 4);
        }
        EXPECT_EQ(words(line, stages[at].size()), want) << line;
    }
    EXPECT_NE(text.find("protocol notes: none\n"), std::string::npos) << text;
    const std::string last = "total: 33868 bytes, 523 commands, 16884 pixels, 1701 ms\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(RunReport, ListsTheProtocolNotesWithTheirTimes) {
    RunReport report;
    report.beginStage("bring-up", 0, {}, 128);
    for (std::size_t at = 0; at < RunReport::kKeptNotes + 3; ++at) {
        report.onNote(2 * kMs + 500'000, "command 3 ms after reset");
    }
    report.finish(10 * kMs, {}, 128);
    const std::string text = report.text();
    EXPECT_NE(text.find("protocol notes: 203\n  2.500 ms: command 3 ms after reset\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  ... and 3 more\n"), std::string::npos);
}

TEST(RunReport, WritesItsTextOrSaysWhyNot) {
    RunReport report;
    report.beginStage("bring-up", 0, {}, 128);
    report.finish(kMs, {5, 1, 0}, 128);
    std::string error;
    const auto path = std::filesystem::path(testing::TempDir()) / "report.txt";
    ASSERT_TRUE(report.write(path.string(), error)) << error;
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), report.text());

    EXPECT_FALSE(report.write("/nonexistent-folder/report.txt", error));
    EXPECT_NE(error.find("/nonexistent-folder/report.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace boardsim
