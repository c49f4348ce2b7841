// SPDX-License-Identifier: MIT
// The file a fuzz target writes each input to, so that the code under test reads it as a user's
// picture file: in a folder of the target's own, in memory where there is such a file system
// (the file is rewritten for every input), removed when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzinput {

// Makes the folder (prefix "viewer-fuzz" gives viewer-fuzz-XXXXXX) and gives the path of the
// file name in it; the fuzzer stops when the folder cannot be made. Called once, at start.
inline std::string makeInputFile(const std::string& prefix, const std::string& name) {
    static std::string folder;
    static std::string path;
    folder = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + prefix + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path = folder + "/" + name;
    std::atexit([] {
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    });
    return path;
}

// Writes the input as the whole file; false when it cannot be written.
inline bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzzinput
