// SPDX-License-Identifier: MIT
#include "snapshot_files.h"

#include <gtest/gtest.h>

#include "png_file.h"

namespace testsupport {

boardsim::GlassImage readImage(const std::filesystem::path& path) {
    boardsim::GlassImage image;
    std::string error;
    // A non-fatal check, because gtest's ASSERT_ macros cannot be used in a function that returns
    // a value; the caller still gets an image and runs on.
    EXPECT_TRUE(boardsim::readPng(path.string(), image, error)) << path << ": " << error;
    return image;
}

std::set<std::string> pngsIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Subfolders are not entered; a folder that cannot be opened throws
    // std::filesystem::filesystem_error.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

boardsim::GlassImage finalImage(const std::filesystem::path& folder) {
    // The set is sorted, so with both 02-final.png and 12-final.png present, 02-final.png is
    // returned.
    for (const std::string& name : pngsIn(folder)) {
        if (name.ends_with("-final.png")) {
            return readImage(folder / name);
        }
    }
    ADD_FAILURE() << "no final snapshot in " << folder;
    return {};
}

}  // namespace testsupport
