// SPDX-License-Identifier: MIT
// Panel driver: the command protocol of the 128 x 128 TFT panel over the device layer.
#pragma once

#include <array>
#include <cstdint>

// A 16-bit colour: red in bits 15-11, green in 10-5, blue in 4-0; sent high byte first.
using Rgb565 = uint16_t;
// A pixel coordinate or length; arithmetic on it wraps modulo 65536.
using Coord = uint16_t;

inline constexpr Rgb565 WHITE = 0xFFFF;
inline constexpr Rgb565 BLACK = 0x0000;
inline constexpr Rgb565 RED = 0xF800;
inline constexpr Rgb565 GREEN = 0x07E0;
inline constexpr Rgb565 BLUE = 0x001F;
inline constexpr Rgb565 YELLOW = 0xFFE0;
inline constexpr Rgb565 ORANGE = 0xFC07;

inline constexpr Coord LCD_WIDTH = 128;
inline constexpr Coord LCD_HEIGHT = 128;

// Memory access orders. The first pair of letters names how x runs, the second how y runs;
// ways 4 to 7 exchange rows and columns. Any value above 7 acts as way 0.
enum ScanWay : uint32_t {
    L2R_U2D = 0,
    L2R_D2U = 1,
    R2L_U2D = 2,
    R2L_D2U = 3,
    U2D_L2R = 4,
    U2D_R2L = 5,
    D2U_L2R = 6,
    D2U_R2L = 7,
};
inline constexpr ScanWay SCAN_DIR_DFT = U2D_R2L;  // the board's upright orientation
// The set_address_mode base value of each scan way (bit 7 mirrors rows, bit 6 columns, bit 5
// exchanges them); ways above 7 take way 0's.
inline constexpr std::array<uint8_t, 8> LCD_SCAN_WAY_ADDRESS_MODE = {0x00, 0x80, 0x40, 0xC0,
                                                                     0x20, 0x60, 0xA0, 0xE0};

struct LcdDisplay {
    Coord width;
    Coord height;
    ScanWay scanWay;
    uint16_t xOffset;
    uint16_t yOffset;
    // The scan way whose orientation the picture on the glass has: scanWay, unless a canvas
    // flushed a turned picture (what the joystick follows where asked).
    ScanWay pictureWay;
    // Counts the windows set, scan ways set and resets: a canvas tells from it whether the panel
    // was written by anything but its own flush.
    uint32_t memoryWrites;
};
extern LcdDisplay sLCD_DIS;

void LCD_Init(ScanWay scanWay);
// The panel dark for the night: display off, sleep in (the controller keeps its memory), then
// the backlight off. Waits the 120 ms the controller needs before it may be woken.
void LCD_Sleep();
// The reverse: sleep out, and after the controller's 120 ms display on and the backlight on; the
// picture the controller held comes back. Neither resets the panel nor sets a scan way.
void LCD_Wake();
void LCD_Reset();
void LCD_InitReg();
void LCD_SetGramScanWay(ScanWay scanWay);

void LCD_WriteReg(uint8_t command);
void LCD_WriteData_8Bit(uint8_t data);
void LCD_WriteData_NLen16Bit(uint16_t value, uint32_t count);
// length data bytes (pixels, high byte first) after one write of the data/command line, as one
// DEV_SPI_Write_nByte.
void LCD_WriteData_Bytes(const uint8_t* bytes, uint32_t length);

// Windows are given with exclusive ends: columns xStart .. xEnd - 1, rows yStart .. yEnd - 1.
void LCD_SetWindows(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd);
void LCD_SetCursor(Coord x, Coord y);
void LCD_SetColor(Rgb565 colour, uint16_t columns, uint16_t rows);
void LCD_SetPointlColor(Coord x, Coord y, Rgb565 colour);
void LCD_SetArealColor(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour);
void LCD_Clear(Rgb565 colour);
