// SPDX-License-Identifier: MIT
// libFuzzer target for the media layer's picture decoders: any bytes as a picture file, read
// fitted to the canvas and at its own size, and drawn. A read either gives a whole picture or
// an error that names the file and leaves the picture empty. The CMake target picture_fuzz
// (LCD_BUILD_FUZZERS, clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas_image.h"
#include "fuzz_input_file.h"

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
    picturePath = fuzzinput::makeInputFile("picture-fuzz", "picture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(fuzzinput::writeInput(picturePath, data, size), "the picture file is written");
    readAndDraw(media::kFittedToCanvas);
    readAndDraw({});
    return 0;
}
