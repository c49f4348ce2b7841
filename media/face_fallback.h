// SPDX-License-Identifier: MIT
// Finds an installed face that has a code point, through fontconfig: for the characters a chosen
// face lacks (CJK in a Latin face, say).
#pragma once

#include <optional>
#include <string>

struct _FcConfig;

namespace media {

struct FaceLocation {
    std::string path;
    int index = 0;  // the face's number in a collection
};

class FaceFallback {
  public:
    FaceFallback() = default;
    ~FaceFallback();
    FaceFallback(const FaceFallback&) = delete;
    FaceFallback& operator=(const FaceFallback&) = delete;

    // The best-matching scalable installed face that has the code point, skipping the file
    // given; nullopt when none has it (or fontconfig cannot start). fontconfig reads its
    // configuration and font list at the first call.
    std::optional<FaceLocation> faceFor(char32_t code, const std::string& skip);

  private:
    _FcConfig* config_ = nullptr;
    bool started_ = false;
};

}  // namespace media
