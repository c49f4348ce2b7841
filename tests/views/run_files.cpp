#include "run_files.h"

#include <gtest/gtest.h>

#include <cstdio>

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

std::string firstDifference(const boardsim::GlassImage& got, const boardsim::GlassImage& want) {
    for (unsigned v = 0; v < boardsim::kGlassSize; ++v) {
        for (unsigned u = 0; u < boardsim::kGlassSize; ++u) {
            const boardsim::Rgb888 a = got.at(u, v);
            const boardsim::Rgb888 b = want.at(u, v);
            if (!(a == b)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%u, %u) is %u,%u,%u, not %u,%u,%u", u, v, a.r,
                              a.g, a.b, b.r, b.g, b.b);
                return text;
            }
        }
    }
    return "";
}

}  // namespace viewstest
