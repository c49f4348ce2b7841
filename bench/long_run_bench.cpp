// SPDX-License-Identifier: MIT
// lcd_demo_sim as a process on long runs: the wall time of an hour of idle key polling in
// virtual time, and the peak resident set of runs with few and with many scripted presses.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The run's settings besides the output folder.
using Variables = std::vector<std::pair<std::string, std::string>>;

struct Ended {
    int status = -1;
    long peakMemoryKb = 0;
};

// Runs the program in the source folder (for pic/time.bmp) with its standard output discarded,
// the caller's BOARDSIM_ variables replaced by these, and its outputs in a scratch folder.
Ended runDemo(const Variables& variables) {
    char folder[] = "/tmp/long-run-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return {};
    }
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("BOARDSIM_")) {
            entries.emplace_back(*entry);
        }
    }
    entries.push_back(std::string("BOARDSIM_OUT=") + folder);
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = LCD_DEMO_SIM;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, LCD_SOURCE_DIR);
    pid_t child = -1;
    Ended ended;
    if (::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
            ended = {WEXITSTATUS(status), usage.ru_maxrss};
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(folder);
    return ended;
}

void BM_IdleHour(benchmark::State& state) {
    for (auto _ : state) {
        if (runDemo({{"BOARDSIM_KEYS", ""}, {"BOARDSIM_END", "3600000"}}).status != 0) {
            state.SkipWithError("lcd_demo_sim did not end with status 0");
            return;
        }
    }
    state.counters["virtual_s"] = 3600;
}
BENCHMARK(BM_IdleHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// K1 pressed state.range(0) times, for 10 ms every 20 ms.
void BM_ScriptedPresses(benchmark::State& state) {
    std::string script;
    for (int64_t press = 0; press < state.range(0); ++press) {
        script += (press == 0 ? "K1@" : ",K1@") + std::to_string(300 + press * 20) + "+10";
    }
    long peakKb = 0;
    for (auto _ : state) {
        const Ended ended = runDemo({{"BOARDSIM_KEYS", script}});
        if (ended.status != 0) {
            state.SkipWithError("lcd_demo_sim did not end with status 0");
            return;
        }
        peakKb = ended.peakMemoryKb;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKb) / 1024;
}
BENCHMARK(BM_ScriptedPresses)
    ->Arg(10)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
