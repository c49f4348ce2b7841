// SPDX-License-Identifier: MIT
// What the panel driver sends, byte for byte, with the data/command level of each byte.
#include <algorithm>

#include "case_name.h"
#include "wire_fixture.h"

namespace {

using wire::bytes;
using wire::Command;
using wire::events;
using wire::expectedBytes;
using wire::windowBytes;
using wire::WireTest;

using PanelDriverTest = WireTest;

// The controller's register initialisation, in the order the panel must receive it.
const std::vector<Command> kInitRegisters = {
    {0xB1, {0x01, 0x2C, 0x2D}},
    {0xB2, {0x01, 0x2C, 0x2D}},
    {0xB3, {0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D}},
    {0xB4, {0x07}},
    {0xC0, {0xA2, 0x02, 0x84}},
    {0xC1, {0xC5}},
    {0xC2, {0x0A, 0x00}},
    {0xC3, {0x8A, 0x2A}},
    {0xC4, {0x8A, 0xEE}},
    {0xC5, {0x0E}},
    {0xE0,
     {0x0F, 0x1A, 0x0F, 0x18, 0x2F, 0x28, 0x20, 0x22, 0x1F, 0x1B, 0x23, 0x37, 0x00, 0x07, 0x02,
      0x10}},
    {0xE1,
     {0x0F, 0x1B, 0x0F, 0x17, 0x33, 0x2C, 0x29, 0x2E, 0x30, 0x30, 0x39, 0x3F, 0x00, 0x07, 0x03,
      0x10}},
    {0xF0, {0x01}},
    {0xF6, {0x00}},
    {0x3A, {0x05}},
};

// Joins the parts in the order given, so a test can write a long sequence as named pieces.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST_F(PanelDriverTest, BringUpSendsEveryByteAndWaitInOrder) {
    ASSERT_EQ(startDevice(), 0);
    // Drops what startDevice logged, so that the comparison begins with the first action of
    // LCD_Init.
    boardsim::clearLogs();
    LCD_Init(SCAN_DIR_DFT);
    const std::vector<std::string> expected = concat({
        {"w24=1", "w27=1", "delay 100", "w27=0", "delay 100", "w27=1", "delay 100"},
        wire::expectedEvents(kInitRegisters),
        wire::expectedEvents({{0x36, {0x68}}}),
        {"delay 200"},
        wire::expectedEvents({{0x11, {}}}),
        {"delay 120"},
        wire::expectedEvents({{0x29, {}}}),
    });
    // events() merges calls with bytes, so a delay or a data/command write in the wrong place
    // fails even when the bytes themselves are right.
    EXPECT_EQ(events(), expected);
    // Every byte reached the panel, which is now awake and showing its memory in 16-bit colour.
    EXPECT_TRUE(std::all_of(boardsim::byteLog().begin(), boardsim::byteLog().end(),
                            [](const boardsim::ByteRecord& byte) { return byte.reached; }));
    EXPECT_FALSE(boardsim::panel().asleep());
    EXPECT_TRUE(boardsim::panel().displayOn());
    EXPECT_EQ(boardsim::panel().pixelFormat(), boardsim::kPixelFormat16);
}

// The window holds addresses in the controller's memory, with the offsets of the scan way already
// added.
struct ClearCase {
    ScanWay way;
    std::vector<std::string> window;
};

class ClearTest : public WireTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, FillsTheWholeAreaThroughOneWindow) {
    bringUp(GetParam().way);
    LCD_Clear(WHITE);
    std::vector<std::string> expected = GetParam().window;
    // Two bytes for each of 128 * 128 pixels make 32768 data bytes. They follow the eleven window
    // bytes directly, so a second window in the middle of the fill would fail the comparison.
    expected.insert(expected.end(), 128 * 128 * 2, "dFF");
    EXPECT_EQ(bytes(), expected);
}

// Way 5 has offsets 1 and 2: columns 0 to 127 become 0x01 to 0x80 and rows 0x02 to 0x81. L2R_U2D
// has them the other way round, so the two ranges swap.
INSTANTIATE_TEST_SUITE_P(Ways, ClearTest,
                         ::testing::Values(ClearCase{U2D_R2L, windowBytes(0x01, 0x80, 0x02, 0x81)},
                                           ClearCase{L2R_U2D,
                                                     windowBytes(0x02, 0x81, 0x01, 0x80)}));

struct PointCase {
    const char* name;
    Coord x, y;
    std::vector<std::string> sent;  // empty: dropped
};

class PointTest : public WireTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointTest, SendsOneWindowAndOnePixelOrNothing) {
    bringUp(U2D_R2L);
    LCD_SetPointlColor(GetParam().x, GetParam().y, RED);
    EXPECT_EQ(bytes(), GetParam().sent);
}

// Takes addresses with the offsets already added: the point (10, 20) in way 5 is column 10 + 1 =
// 0x0B and row 20 + 2 = 0x16. Start and end are equal because the window's ends are inclusive. Red
// goes out high byte first, F8 then 00.
std::vector<std::string> redPointAt(uint8_t column, uint8_t row) {
    return concat({windowBytes(column, column, row, row), {"dF8", "d00"}});
}

INSTANTIATE_TEST_SUITE_P(Bounds, PointTest,
                         ::testing::Values(PointCase{"Inside", 10, 20, redPointAt(0x0B, 0x16)},
                                           PointCase{"XAtWidth", 128, 0, redPointAt(0x81, 0x02)},
                                           PointCase{"XBeyondWidth", 129, 0, {}},
                                           PointCase{"YAtHeight", 0, 128, redPointAt(0x01, 0x82)},
                                           PointCase{"YBeyondHeight", 0, 129, {}},
                                           PointCase{"Wrapped", 0xFFFF, 0, {}}),
                         testsupport::CaseName{});

struct WayCase {
    // A plain number instead of ScanWay, so that the table can also hold values with no scan way
    // of their own, such as 8 and 0xFFFFFFFF.
    uint32_t way;
    uint8_t madctl;
    uint16_t xOffset, yOffset;
};

class ScanWayTest : public WireTest, public ::testing::WithParamInterface<WayCase> {};

TEST_P(ScanWayTest, SendsItsAddressModeAndSetsTheOffsets) {
    // Bring-up clears the logs when it is done, so the one address mode command below is all that
    // the bytes may show.
    bringUp(U2D_R2L);
    const auto way = static_cast<ScanWay>(GetParam().way);
    LCD_SetGramScanWay(way);
    EXPECT_EQ(bytes(), expectedBytes({{0x36, {GetParam().madctl}}}));
    EXPECT_EQ(sLCD_DIS.scanWay, way);
    EXPECT_EQ(sLCD_DIS.width, 128);
    EXPECT_EQ(sLCD_DIS.height, 128);
    EXPECT_EQ(sLCD_DIS.xOffset, GetParam().xOffset);
    EXPECT_EQ(sLCD_DIS.yOffset, GetParam().yOffset);
    // The byte log shows what was sent; this shows that the simulated panel took it as its address
    // mode.
    EXPECT_EQ(boardsim::panel().madctl(), GetParam().madctl);
}

// Ways 8, 9 and 0xFFFFFFFF get the same address mode and offsets as way 0. Way 0's offsets are 2
// and 1, while ways 1 to 7 have 1 and 2.
INSTANTIATE_TEST_SUITE_P(Ways, ScanWayTest,
                         ::testing::Values(WayCase{0, 0x08, 2, 1}, WayCase{1, 0x88, 1, 2},
                                           WayCase{2, 0x48, 1, 2}, WayCase{3, 0xC8, 1, 2},
                                           WayCase{4, 0x28, 1, 2}, WayCase{5, 0x68, 1, 2},
                                           WayCase{6, 0xA8, 1, 2}, WayCase{7, 0xE8, 1, 2},
                                           WayCase{8, 0x08, 2, 1}, WayCase{9, 0x08, 2, 1},
                                           WayCase{0xFFFFFFFF, 0x08, 2, 1}));

struct RectangleCase {
    const char* name;
    Coord x0, y0, x1, y1;
};

class EmptyRectangleTest : public WireTest, public ::testing::WithParamInterface<RectangleCase> {};

// Ends are exclusive, so equal ends enclose no pixel, and reversed ends count as empty instead of
// being swapped.
TEST_P(EmptyRectangleTest, SendsNothing) {
    bringUp(U2D_R2L);
    const RectangleCase& r = GetParam();
    LCD_SetArealColor(r.x0, r.y0, r.x1, r.y1, BLUE);
    EXPECT_TRUE(boardsim::byteLog().empty());
    // The call log must be empty too: not even the data/command line may be written for a
    // rectangle without pixels.
    EXPECT_TRUE(boardsim::callLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Rectangles, EmptyRectangleTest,
                         ::testing::Values(RectangleCase{"NoWidth", 5, 5, 5, 10},
                                           RectangleCase{"NoHeight", 5, 5, 10, 5},
                                           RectangleCase{"XReversed", 10, 5, 5, 10},
                                           RectangleCase{"YReversed", 5, 10, 10, 5}),
                         testsupport::CaseName{});

TEST_F(PanelDriverTest, RectangleSendsItsWindowAndAreaOfPixels) {
    bringUp(U2D_R2L);
    LCD_SetArealColor(2, 3, 5, 5, 0x1234);
    // The ends are exclusive in the call and inclusive on the wire. Columns 2 to 4 plus offset 1
    // give 0x03 to 0x05, and rows 3 to 4 plus offset 2 give 0x05 to 0x06.
    std::vector<std::string> expected = windowBytes(0x03, 0x05, 0x05, 0x06);
    // Three columns by two rows make six pixels, each sent high byte first.
    for (int i = 0; i < 3 * 2; ++i) {
        expected.insert(expected.end(), {"d12", "d34"});
    }
    EXPECT_EQ(bytes(), expected);
}

struct WindowCase {
    const char* name;
    Coord x0, x1;
    uint8_t start, end;
};

class WindowWrapTest : public WireTest, public ::testing::WithParamInterface<WindowCase> {};

// An address is the coordinate plus its offset, less one for an exclusive end, cut to its low
// byte. Start 255 gives 255 + 1 = 256, sent as 0x00; end 0 gives 0 - 1 + 1 = 0; start 0x105 gives
// 0x106, sent as 0x06. The row range 0 to 1 stays at 0x02 in each case.
TEST_P(WindowWrapTest, AddressesWrapModulo256) {
    bringUp(U2D_R2L);
    LCD_SetWindows(GetParam().x0, 0, GetParam().x1, 1);
    EXPECT_EQ(bytes(), windowBytes(GetParam().start, GetParam().end, 0x02, 0x02));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowWrapTest,
                         ::testing::Values(WindowCase{"EndAt255", 0, 255, 0x01, 0xFF},
                                           WindowCase{"StartAt255", 255, 256, 0x00, 0x00},
                                           WindowCase{"EndWrapsToZero", 0, 0, 0x01, 0x00},
                                           WindowCase{"HighByteDropped", 0x105, 0x106, 0x06, 0x06}),
                         testsupport::CaseName{});

// SetUp cleared the display record and LCD_Init has not filled it, so there is no width or height
// to clear yet.
TEST_F(PanelDriverTest, ClearBeforeInitSendsNothing) {
    ASSERT_EQ(startDevice(), 0);
    boardsim::clearLogs();
    LCD_Clear(RED);
    EXPECT_TRUE(boardsim::byteLog().empty());
    EXPECT_TRUE(boardsim::callLog().empty());
}

TEST_F(PanelDriverTest, RepeatedValueOfCountZeroOnlySetsTheDataLine) {
    bringUp(U2D_R2L);
    LCD_WriteData_NLen16Bit(0xABCD, 0);
    // The data line is set before the count matters, so a count of zero still leaves one line
    // write and no byte.
    EXPECT_EQ(events(), std::vector<std::string>{"w25=1"});
    boardsim::clearLogs();
    LCD_WriteData_NLen16Bit(0xABCD, 2);
    // One line write serves the whole run. This differs from the single parameters in
    // expectedEvents, which each have a write of their own.
    EXPECT_EQ(events(), (std::vector<std::string>{"w25=1", "dAB", "dCD", "dAB", "dCD"}));
}

}  // namespace
