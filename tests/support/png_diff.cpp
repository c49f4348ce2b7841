// SPDX-License-Identifier: MIT
// Compares two pictures of the glass for the test scripts:
//   png_diff GOT.png WANT.png
// Exit status 0 when they are equal; 1 when they differ, naming how many pixels and the first
// few with both colours; 2 when a picture cannot be read.
#include <cstdio>
#include <string>

#include "image_diff.h"
#include "png_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_diff GOT.png WANT.png\n");
        return 2;
    }
    boardsim::GlassImage got;
    boardsim::GlassImage want;
    std::string error;
    if (!boardsim::readPng(argv[1], got, error) || !boardsim::readPng(argv[2], want, error)) {
        std::fprintf(stderr, "png_diff: %s\n", error.c_str());
        return 2;
    }
    const std::string difference = testsupport::describeDifference(got, want);
    if (!difference.empty()) {
        std::printf("%s and %s: %s\n", argv[1], argv[2], difference.c_str());
        return 1;
    }
    return 0;
}
