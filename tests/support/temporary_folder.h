// SPDX-License-Identifier: MIT
// A folder of a test's own: made fresh under a name no one can foresee (mkdtemp) in the test's
// temporary folder, and removed with all it holds when it goes out of scope. Nothing the test
// writes ever lands under a fixed name in a folder that others share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace testsupport {

class TemporaryFolder {
  public:
    // prefix names the folder for whoever finds it ("views-keys-" gives views-keys-XXXXXX); it
    // may hold no '/'.
    explicit TemporaryFolder(std::string_view prefix = "lcd-test-") {
        std::string name = (std::filesystem::path(::testing::TempDir()) / prefix).string();
        name += "XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a temporary folder " << name;
            return;
        }
        path_ = name;
    }
    TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept {
        std::swap(path_, other.path_);
        return *this;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    std::string string() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace testsupport
