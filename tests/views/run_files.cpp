#include "run_files.h"

#include <gtest/gtest.h>

namespace viewstest {

std::filesystem::path freshFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("views-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::optional<boardsim::GlassImage> snapshot(const std::filesystem::path& out,
                                             const std::string& suffix) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(out, ignored)) {
        const std::string name = entry.path().filename().string();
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
