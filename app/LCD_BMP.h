// SPDX-License-Identifier: MIT
// Bitmap file viewer: prints the headers of a BMP file and streams its pixels onto the panel.
#pragma once

#include <cstdint>

#include "LCD_Driver.h"

// What LCD_ShowBmp returns.
inline constexpr int BMP_SHOWN = 0;        // every pixel streamed
inline constexpr int BMP_CANNOT_OPEN = 1;  // not opened: missing, unreadable, a FIFO or device
inline constexpr int BMP_TOO_SHORT = 2;    // fewer than the 54 header bytes could be read
inline constexpr int BMP_UNSUPPORTED = 3;  // a pixel size other than 24 or 32 bits
inline constexpr int BMP_ENDED_EARLY = 4;  // the pixel data ended before the last pixel

// The picture of the demonstration, relative to the working directory.
inline constexpr const char* BMP_PICTURE_PATH = "./pic/time.bmp";

// One pixel as stored in the file (blue, green, red), reduced to the panel's 16-bit colour by
// keeping the top bits of each channel.
constexpr Rgb565 BMP_ToRgb565(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<Rgb565>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Shows ./pic/time.bmp.
int LCD_ShowBmp();
// Shows the BMP file at path: the header dump on standard output, then its pixels in file order
// into one window over the whole panel, in scan way 4; scan way 5 afterwards.
int LCD_ShowBmpFile(const char* path);
