// SPDX-License-Identifier: MIT
// The files a simulated run leaves in its output folder, for the tests that run lcd_demo_sim.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "image_diff.h"
#include "png_file.h"
#include "temporary_folder.h"

namespace viewstest {

// A fresh, empty folder for one test (views-NAME-XXXXXX), removed when it goes.
testsupport::TemporaryFolder freshFolder(const std::string& name);
// The snapshot whose name ends in suffix (e.g. "key-map", "final"), if it exists and reads.
std::optional<boardsim::GlassImage> snapshot(const std::filesystem::path& out,
                                             const std::string& suffix);
// Where two glass images differ, for a failure message; empty when equal.
using testsupport::describeDifference;

}  // namespace viewstest
