// SPDX-License-Identifier: MIT
// A FreeType face opened from a file through a descriptor of our own: only a regular file is
// read (a FIFO or a device would block or never end), and it is read where it was checked.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace media {

class FaceFile {
  public:
    FaceFile() = default;
    ~FaceFile();
    FaceFile(const FaceFile&) = delete;
    FaceFile& operator=(const FaceFile&) = delete;

    // Opens face number index of the file; an empty string, or the file's name and why not.
    std::string open(FT_Library library, const std::string& path, long index = 0);
    FT_Face face() const { return face_; }

  private:
    FT_Face face_ = nullptr;
    std::unique_ptr<FT_StreamRec> stream_;
};

}  // namespace media
