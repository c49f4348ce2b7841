// SPDX-License-Identifier: MIT
#include "LCD_Driver.h"

#include <array>
#include <span>

#include "DEV_Config.h"

// All zero until LCD_SetGramScanWay fills it in; until then LCD_Clear sees an empty area and sends
// nothing.
LcdDisplay sLCD_DIS{};

namespace {

// Controller commands this driver sends itself.
constexpr uint8_t CMD_SLEEP_IN = 0x10;
constexpr uint8_t CMD_SLEEP_OUT = 0x11;
constexpr uint8_t CMD_DISPLAY_OFF = 0x28;
constexpr uint8_t CMD_DISPLAY_ON = 0x29;
constexpr uint8_t CMD_COLUMN_ADDRESS = 0x2A;
constexpr uint8_t CMD_ROW_ADDRESS = 0x2B;
constexpr uint8_t CMD_MEMORY_WRITE = 0x2C;
constexpr uint8_t CMD_ADDRESS_MODE = 0x36;
constexpr uint8_t ADDRESS_MODE_BGR = 0x08;

// The register initialisation sequence: each entry is a command and its parameter bytes.
struct InitCommand {
    uint8_t command;
    // How many of the parameters are sent; it must not exceed 16, and the array's remaining places
    // are zero filler that never reaches the panel.
    uint8_t count;
    std::array<uint8_t, 16> parameters;
};
constexpr std::array<InitCommand, 15> kInitSequence{{
    {0xB1, 3, {0x01, 0x2C, 0x2D}},                    // frame rate, normal mode
    {0xB2, 3, {0x01, 0x2C, 0x2D}},                    // frame rate, idle mode
    {0xB3, 6, {0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D}},  // frame rate, partial mode
    {0xB4, 1, {0x07}},                                // display inversion
    {0xC0, 3, {0xA2, 0x02, 0x84}},                    // power control 1
    {0xC1, 1, {0xC5}},                                // power control 2
    {0xC2, 2, {0x0A, 0x00}},                          // power control 3
    {0xC3, 2, {0x8A, 0x2A}},                          // power control 4
    {0xC4, 2, {0x8A, 0xEE}},                          // power control 5
    {0xC5, 1, {0x0E}},                                // VCOM
    {0xE0,
     16,
     {0x0F, 0x1A, 0x0F, 0x18, 0x2F, 0x28, 0x20, 0x22, 0x1F, 0x1B, 0x23, 0x37, 0x00, 0x07, 0x02,
      0x10}},  // positive gamma
    {0xE1,
     16,
     {0x0F, 0x1B, 0x0F, 0x17, 0x33, 0x2C, 0x29, 0x2E, 0x30, 0x30, 0x39, 0x3F, 0x00, 0x07, 0x03,
      0x10}},  // negative gamma
    {0xF0, 1, {0x01}},
    {0xF6, 1, {0x00}},
    {0x3A, 1, {0x05}},  // 16 bits per pixel
}};

// Commands without parameters, each followed by the wait the controller needs after it:
// 5 ms after sleep in and sleep out before any command, and 120 ms between the two.
struct TimedCommand {
    uint8_t command;
    uint32_t waitMs;
};
constexpr std::array<TimedCommand, 2> kSleepSequence{{
    {CMD_DISPLAY_OFF, 0},
    {CMD_SLEEP_IN, 120},
}};
constexpr std::array<TimedCommand, 2> kWakeSequence{{
    {CMD_SLEEP_OUT, 120},
    {CMD_DISPLAY_ON, 0},
}};

void sendTimed(std::span<const TimedCommand> sequence) {
    for (const TimedCommand& entry : sequence) {
        LCD_WriteReg(entry.command);
        if (entry.waitMs > 0) {
            DEV_Delay_ms(entry.waitMs);
        }
    }
}

// A panel held in reset (its line low, as a fresh start of the device layer can leave it)
// takes no command. Let out, it keeps its memory but has lost its registers, and comes up asleep
// with the display off: they are set again (the colour order among them), the scan way the
// board's upright one.
void releaseReset() {
    if (DEV_Digital_Read(PIN_PANEL_RESET) == 0) {
        DEV_Digital_Write(PIN_PANEL_RESET, 1);
        DEV_Delay_ms(120);
        LCD_InitReg();
        LCD_SetGramScanWay(SCAN_DIR_DFT);
    }
}

constexpr const std::array<uint8_t, 8>& kScanWayBase = LCD_SCAN_WAY_ADDRESS_MODE;

constexpr uint8_t low8(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// One address range: start and end address bytes, both wrapping modulo 256.
void sendRange(uint8_t command, Coord start, Coord end, uint16_t offset) {
    LCD_WriteReg(command);
    LCD_WriteData_8Bit(0x00);
    LCD_WriteData_8Bit(low8(start + offset));
    LCD_WriteData_8Bit(0x00);
    // The end is exclusive but the controller takes the last address itself, hence the 1 taken
    // off: end 128 with offset 2 gives 129. Should the sum wrap to 0, the unsigned subtraction
    // wraps as well and the byte sent is 255.
    LCD_WriteData_8Bit(low8(low8(end + offset) - 1u));
}

}  // namespace

// The data/command line must be low before the byte goes out, as its level is what tells a command
// from a parameter or pixel.
void LCD_WriteReg(uint8_t command) {
    DEV_Digital_Write(PIN_PANEL_DC, 0);
    DEV_SPI_WriteByte(command);
}

void LCD_WriteData_8Bit(uint8_t data) {
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    DEV_SPI_WriteByte(data);
}

// The data/command line is set once and holds for the whole run, so no command may be sent in
// between. A count of 0 still leaves the line at data.
void LCD_WriteData_NLen16Bit(uint16_t value, uint32_t count) {
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    const uint8_t low = low8(value);
    for (uint32_t i = 0; i < count; ++i) {
        DEV_SPI_WriteByte(high);
        DEV_SPI_WriteByte(low);
    }
}

void LCD_WriteData_Bytes(const uint8_t* bytes, uint32_t length) {
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    if (length > 0) {
        DEV_SPI_Write_nByte(bytes, length);
    }
}

void LCD_Reset() {
    ++sLCD_DIS.memoryWrites;
    DEV_Digital_Write(PIN_PANEL_RESET, 1);
    DEV_Delay_ms(100);
    DEV_Digital_Write(PIN_PANEL_RESET, 0);
    DEV_Delay_ms(100);
    DEV_Digital_Write(PIN_PANEL_RESET, 1);
    DEV_Delay_ms(100);
}

void LCD_InitReg() {
    for (const InitCommand& entry : kInitSequence) {
        LCD_WriteReg(entry.command);
        for (uint8_t parameter : std::span(entry.parameters).first(entry.count)) {
            LCD_WriteData_8Bit(parameter);
        }
    }
}

void LCD_SetGramScanWay(ScanWay scanWay) {
    sLCD_DIS.scanWay = scanWay;
    sLCD_DIS.pictureWay = scanWay;
    ++sLCD_DIS.memoryWrites;
    sLCD_DIS.width = LCD_WIDTH;
    sLCD_DIS.height = LCD_HEIGHT;

    const uint8_t base = scanWay < kScanWayBase.size() ? kScanWayBase[scanWay] : 0x00;
    // The visible area sits at a different offset when rows and columns run unmirrored.
    if (base == 0x00) {
        sLCD_DIS.xOffset = 2;
        sLCD_DIS.yOffset = 1;
    } else {
        sLCD_DIS.xOffset = 1;
        sLCD_DIS.yOffset = 2;
    }
    LCD_WriteReg(CMD_ADDRESS_MODE);
    LCD_WriteData_8Bit(base | ADDRESS_MODE_BGR);
}

// The device layer must already be started. The registers are written while the controller still
// sleeps, and the display is switched on last, after the wait that leaving sleep mode needs.
void LCD_Init(ScanWay scanWay) {
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
    LCD_Reset();
    LCD_InitReg();
    LCD_SetGramScanWay(scanWay);
    DEV_Delay_ms(200);
    LCD_WriteReg(CMD_SLEEP_OUT);
    DEV_Delay_ms(120);
    LCD_WriteReg(CMD_DISPLAY_ON);
}

void LCD_Sleep() {
    releaseReset();
    sendTimed(kSleepSequence);
    DEV_Digital_Write(PIN_BACKLIGHT, 0);
}

void LCD_Wake() {
    releaseReset();
    sendTimed(kWakeSequence);
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
}

void LCD_SetWindows(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd) {
    ++sLCD_DIS.memoryWrites;
    sendRange(CMD_COLUMN_ADDRESS, xStart, xEnd, sLCD_DIS.xOffset);
    sendRange(CMD_ROW_ADDRESS, yStart, yEnd, sLCD_DIS.yOffset);
    LCD_WriteReg(CMD_MEMORY_WRITE);
}

void LCD_SetCursor(Coord x, Coord y) {
    LCD_SetWindows(x, y, static_cast<Coord>(x + 1), static_cast<Coord>(y + 1));
}

void LCD_SetColor(Rgb565 colour, uint16_t columns, uint16_t rows) {
    // Widened before multiplying, since the product of two 16-bit sizes can exceed what a signed
    // int holds.
    LCD_WriteData_NLen16Bit(colour, static_cast<uint32_t>(columns) * rows);
}

void LCD_SetPointlColor(Coord x, Coord y, Rgb565 colour) {
    if (x > sLCD_DIS.width || y > sLCD_DIS.height) {
        return;
    }
    LCD_SetCursor(x, y);
    LCD_SetColor(colour, 1, 1);
}

void LCD_SetArealColor(Coord xStart, Coord yStart, Coord xEnd, Coord yEnd, Rgb565 colour) {
    // An empty or reversed area is dropped here; otherwise the differences below would wrap to
    // huge pixel counts, such as 2 - 5 becoming 65533.
    if (xEnd <= xStart || yEnd <= yStart) {
        return;
    }
    LCD_SetWindows(xStart, yStart, xEnd, yEnd);
    LCD_SetColor(colour, static_cast<uint16_t>(xEnd - xStart),
                 static_cast<uint16_t>(yEnd - yStart));
}

void LCD_Clear(Rgb565 colour) {
    LCD_SetArealColor(0, 0, sLCD_DIS.width, sLCD_DIS.height, colour);
}
