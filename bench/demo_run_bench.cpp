// The whole default demonstration on the simulated board, in-process: host CPU time per run,
// and as counters the virtual time, the panel bytes of each stage and the time those bytes take
// on the real wire at the configured SPI clock (8 clock periods of divider / 250 MHz per byte).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "DEV_Config.h"
#include "KEY_APP.h"
#include "LCD_BMP.h"
#include "LCD_Driver.h"
#include "LCD_GUI.h"
#include "board.h"

namespace {

namespace fs = std::filesystem;

struct RunEnded {};

// The source folder the build was configured from, which holds pic/time.bmp.
const fs::path kSourceDir = LCD_SOURCE_DIR;

// Standard output goes nowhere while the demonstration runs.
class QuietStdout {
  public:
    QuietStdout() : saved_(::dup(1)) {
        std::fflush(stdout);
        const int none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 1);
        ::close(none);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

  private:
    int saved_;
};

constexpr std::array<const char*, 5> kStages = {"start", "demo", "picture", "keymap", "keys"};

void BM_DefaultRun(benchmark::State& state) {
    if (!fs::is_regular_file(kSourceDir / BMP_PICTURE_PATH)) {
        state.SkipWithError(
            ("no pic/time.bmp in the source folder " + kSourceDir.string()).c_str());
        return;
    }
    fs::current_path(kSourceDir);

    std::array<boardsim::Statistics, kStages.size() + 1> marks{};
    for (auto _ : state) {
        boardsim::reset();
        boardsim::Settings settings;  // the default key script and run end
        settings.out.clear();
        boardsim::configure(settings);
        boardsim::setLogging(false);
        boardsim::setEndHandler([](int) { throw RunEnded{}; });

        QuietStdout quiet;
        marks[0] = boardsim::statistics();
        if (DEV_ModuleInit() != 0) {
            state.SkipWithError("the simulated board did not start");
            return;
        }
        LCD_Init(SCAN_DIR_DFT);
        marks[1] = boardsim::statistics();
        GUI_Show();
        DEV_Delay_ms(1000);
        marks[2] = boardsim::statistics();
        LCD_ShowBmp();
        DEV_Delay_ms(1000);
        marks[3] = boardsim::statistics();
        Draw_Init();
        marks[4] = boardsim::statistics();
        try {
            for (;;) {
                KEY_Scan();
            }
        } catch (const RunEnded&) {
        }
        marks[5] = boardsim::statistics();
    }

    const double byteSeconds = 8.0 * marks[5].clockDivider / 250e6;
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const auto bytes = static_cast<double>(marks[i + 1].bytesSent - marks[i].bytesSent);
        state.counters[std::string(kStages[i]) + "_bytes"] = bytes;
        state.counters[std::string(kStages[i]) + "_wire_ms"] = bytes * byteSeconds * 1e3;
    }
    state.counters["virtual_s"] = static_cast<double>(marks[5].ns) / 1e9;
    state.counters["total_bytes"] = static_cast<double>(marks[5].bytesSent);
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
