// The default demonstration run in the benchmark's own process on the simulated board, stage by
// stage, whichever front door the program is linked with.
#pragma once

#include <filesystem>
#include <functional>
#include <iterator>

namespace benchsupport {

// The repository holding pic/time.bmp, found upward from this program's folder; empty if none.
std::filesystem::path repositoryRoot();

// Standard output goes nowhere while it lives.
class QuietStdout {
  public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_;
};

// The stages of the run, as counted by mark(0) before the start and mark(i) after stage i.
inline constexpr const char* kStages[] = {"start", "demo", "picture", "keymap", "keys"};
inline constexpr std::size_t kStageCount = std::size(kStages);

// One default run on a freshly reset board with the default key script, until the run ends;
// false when the device layer did not start.
bool runDefaultDemo(const std::function<void(std::size_t)>& mark);

}  // namespace benchsupport
