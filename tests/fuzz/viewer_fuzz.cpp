// SPDX-License-Identifier: MIT
// libFuzzer target for the picture viewer: any bytes as the picture file, with a stand-in panel
// that checks what the viewer sends. The CMake target viewer_fuzz (LCD_BUILD_FUZZERS, clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LCD_BMP.h"
#include "fuzz_input_file.h"

// Each input is written to one file and passed to LCD_ShowBmpFile, whose result code is then
// compared with the panel traffic it caused. The LCD_ functions defined here stand in for the
// driver and record that traffic in calls. What to expect is worked out from the raw input bytes.
// A broken expectation aborts the process, which the fuzzer reports as a crash.
LcdDisplay sLCD_DIS{};

namespace {

// firstWay and lastWay mean something only once scanWays is above 0. wholePanelWindow describes
// the latest window alone, which is enough because a streamed file must set exactly one.
struct PanelCalls {
    int scanWays = 0;
    ScanWay firstWay = L2R_U2D;
    ScanWay lastWay = L2R_U2D;
    int windows = 0;
    bool wholePanelWindow = false;
    uint64_t pixels = 0;
    bool pixelBeforeWindow = false;
};
PanelCalls calls;
std::string picturePath;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "viewer fault: %s\n", what);
        std::abort();
    }
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void LCD_SetGramScanWay(ScanWay scanWay) {
    if (calls.scanWays++ == 0) {
        calls.firstWay = scanWay;
    }
    calls.lastWay = scanWay;
    sLCD_DIS.width = LCD_WIDTH;
    sLCD_DIS.height = LCD_HEIGHT;
}

void LCD_SetWindows(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd) {
    ++calls.windows;
    calls.wholePanelWindow = xStart == 0 && yStart == 0 && xEnd == 128 && yEnd == 128;
}

void LCD_SetColor(Rgb565, uint16_t columns, uint16_t rows) {
    check(columns == 1 && rows == 1, "a pixel is sent as one 1 x 1 colour");
    // Once set, this stays set: a window that comes later does not excuse an early pixel.
    calls.pixelBeforeWindow = calls.pixelBeforeWindow || calls.windows == 0;
    ++calls.pixels;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    picturePath = fuzzinput::makeInputFile("viewer-fuzz", "time.bmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(fuzzinput::writeInput(picturePath, data, size), "the picture file is written");

    // One process runs many inputs, so counts left from the last one would break the exact
    // comparisons below.
    calls = {};
    const int result = LCD_ShowBmpFile(picturePath.c_str());

    // Returning here also keeps the header reads below, up to data[29], inside the input.
    if (size < 54) {
        check(result == BMP_TOO_SHORT, "a short file is reported as too short");
        check(calls.scanWays == 0 && calls.windows == 0 && calls.pixels == 0,
              "a short file causes no panel traffic");
        return 0;
    }
    const unsigned bpp = static_cast<unsigned>(data[28] | data[29] << 8);
    if (bpp != 24 && bpp != 32) {
        check(result == BMP_UNSUPPORTED, "an unsupported pixel size is reported");
        check(calls.scanWays == 0 && calls.windows == 0 && calls.pixels == 0,
              "an unsupported pixel size causes no panel traffic");
        return 0;
    }
    check(calls.scanWays == 2 && calls.firstWay == U2D_L2R && calls.lastWay == U2D_R2L,
          "scan way 4 for the transfer, then 5");
    check(calls.windows == 1 && calls.wholePanelWindow && !calls.pixelBeforeWindow,
          "one whole-panel window before the pixels");
    check(calls.pixels * (bpp / 8) <= size, "every pixel comes from bytes of the file");
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. A zero width or height
    // wants 0 pixels, so such a file must be reported as shown.
    const uint64_t wanted = static_cast<uint64_t>(le32(data + 18)) * le32(data + 22);
    check((result == BMP_SHOWN) == (calls.pixels == wanted), "whole means every pixel");
    check(result == BMP_SHOWN || result == BMP_ENDED_EARLY, "a streamed file ends whole or early");
    return 0;
}
