// SPDX-License-Identifier: MIT
#include "run_files.h"

#include <gtest/gtest.h>

namespace viewstest {

// Makes the folders tests run in, and finds a snapshot by the end of its file name, whatever
// number it starts with.
testsupport::TemporaryFolder freshFolder(const std::string& name) {
    return testsupport::TemporaryFolder("views-" + name + "-");
}

// A folder that is missing gives no entries rather than an exception, so the result is nullopt.
std::optional<boardsim::GlassImage> snapshot(const std::filesystem::path& out,
                                             const std::string& suffix) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(out, ignored)) {
        const std::string name = entry.path().filename().string();
        // For "final" this takes "04-final.png"; a file that fails to read is passed over.
        if (name.size() > 3 && name.ends_with("-" + suffix + ".png")) {
            boardsim::GlassImage image;
            std::string error;
            if (boardsim::readPng(entry.path().string(), image, error)) {
                return image;
            }
        }
    }
    return std::nullopt;
}

}  // namespace viewstest
