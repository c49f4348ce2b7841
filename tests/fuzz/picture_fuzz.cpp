// SPDX-License-Identifier: MIT
// libFuzzer target for the media layer's picture decoders: any bytes as a picture file, read
// fitted to the canvas and at its own size, and drawn. A read either gives a whole picture or
// an error that names the file and leaves the picture empty. The CMake target picture_fuzz
// (LCD_BUILD_FUZZERS, clang).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas_image.h"

LcdDisplay sLCD_DIS{};  // the panel's state, which the canvas reads; no panel here

namespace {

std::string picturePath;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "picture fault: %s\n", what);
        std::abort();
    }
}

void readAndDraw(media::ReadFor readFor) {
    media::Picture picture;
    const std::string error = media::readPicture(picturePath, picture, readFor);
    if (!error.empty()) {
        check(error.rfind(picturePath + ": ", 0) == 0, "an error names the file");
        check(picture.width == 0 && picture.rgba.empty(), "a failed read leaves no picture");
        return;
    }
    check(picture.whole() && picture.width > 0, "a read picture is whole");
    check(picture.width <= picture.fileWidth && picture.height <= picture.fileHeight,
          "a reduced picture is not larger than the file's");
    static Canvas canvas;
    media::drawFitted(canvas, picture);
    media::drawFilled(canvas, picture, {-7, 3, 60, 200});
    media::drawActual(canvas, picture, -3, 100);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/picture-fuzz-XXXXXX"
                                                                : "/tmp/picture-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    picturePath = folder + "/picture";
    std::atexit([] {
        std::remove(picturePath.c_str());
        ::rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(picturePath.c_str(), "wb");
    check(file != nullptr, "the picture file can be written");
    check(size == 0 || std::fwrite(data, 1, size, file) == size, "the picture file is written");
    std::fclose(file);
    readAndDraw(media::kFittedToCanvas);
    readAndDraw({});
    return 0;
}
