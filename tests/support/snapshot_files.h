// SPDX-License-Identifier: MIT
// The snapshots a run left in its output folder, read back.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "glass.h"

namespace testsupport {

// The PNG file as a glass image; a file that cannot be read fails the test.
boardsim::GlassImage readImage(const std::filesystem::path& path);

// The names of the PNG files in the folder.
std::set<std::string> pngsIn(const std::filesystem::path& folder);

// The run's last snapshot (NN-final.png) in the folder; none fails the test.
boardsim::GlassImage finalImage(const std::filesystem::path& folder);

// The default run's snapshots that have goldens of their own (in tests/e2e/golden/): the
// snapshot's file name, the golden's. tools/update-goldens.sh reads this list: one pair a line.
inline constexpr std::pair<const char*, const char*> kDefaultRunGoldens[] = {
    {"01-demo-screen.png", "demo-screen.png"},
    {"02-picture.png", "picture.png"},
    {"03-key-map.png", "key-map.png"},
    {"04-UP-held.png", "up-held.png"},
    {"12-final.png", "final.png"},
};

}  // namespace testsupport
