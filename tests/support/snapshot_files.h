// The snapshots a run left in its output folder, read back.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "glass.h"

namespace testsupport {

// The PNG file as a glass image; a file that cannot be read fails the test.
boardsim::GlassImage readImage(const std::filesystem::path& path);

// The names of the PNG files in the folder.
std::set<std::string> pngsIn(const std::filesystem::path& folder);

}  // namespace testsupport
