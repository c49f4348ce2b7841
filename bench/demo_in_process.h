// SPDX-License-Identifier: MIT
// The default demonstration run in the benchmark's own process on the simulated board, stage by
// stage, whichever front door the program is linked with.
#pragma once

#include <functional>
#include <iterator>
#include <string>

namespace benchsupport {

// Makes the source folder the build was configured from, which holds pic/time.bmp, the working
// folder; the reason when it holds no picture, empty otherwise.
std::string enterSourceFolder();

// A fresh board with the panel up in the board's upright scan way, logging off, no files or key
// presses, as in a program run; beforeStart runs just before the board is opened (a kernel
// door's installation). The board starts quietly; aborts when it does not start.
void bringUpQuietly(const std::function<void()>& beforeStart = {});

// The stages of the run, as counted by mark(0) before the start and mark(i) after stage i.
inline constexpr const char* kStages[] = {"start", "demo", "picture", "keymap", "keys"};
inline constexpr std::size_t kStageCount = std::size(kStages);

// One default run on a freshly reset board with the default key script, until the run ends;
// false when the device layer did not start.
bool runDefaultDemo(const std::function<void(std::size_t)>& mark);

}  // namespace benchsupport
