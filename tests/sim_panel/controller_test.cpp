// SPDX-License-Identifier: MIT
// Frame memory writes: the pointer walk, the MADCTL mapping, resets and stray commands.
#include <utility>
#include <vector>

#include "case_name.h"
#include "panel_fixture.h"

namespace boardsim::testing {
namespace {

using Cell = std::pair<unsigned, unsigned>;  // physical column, physical row

// Packs the write index into the colour, low six bits in red and the next six in green, so the
// order of writes can be read from memory. Index 6 gives {6, 0, 0x2A} and index 65 gives {1, 1,
// 0x2A}; values repeat from index 4096.
Rgb666 numbered(unsigned i) {
    return {static_cast<uint8_t>(i & 0x3F), static_cast<uint8_t>(i >> 6 & 0x3F), 0x2A};
}

struct WalkCase {
    const char* name;
    unsigned xs, ys, xe, ye;
    std::vector<Cell> cells;  // where each pixel goes, in order; off-memory cells are dropped
};

class PointerWalk : public PanelFixture, public ::testing::WithParamInterface<WalkCase> {};

// Builds the expected memory beside the real one. A cell listed twice keeps the later number: in
// the first case (10, 20) ends as numbered(6), not numbered(0), which proves that the wrap wrote
// it again.
TEST_P(PointerWalk, PixelsFollowTheCountersThroughTheWindow) {
    const WalkCase& walk = GetParam();
    std::vector<Rgb666> expected = memorySnapshot();
    window(walk.xs, walk.ys, walk.xe, walk.ye);
    for (unsigned i = 0; i < walk.cells.size(); ++i) {
        pixel666(numbered(i));
        const auto [column, row] = walk.cells[i];
        if (column < kMemoryColumns && row < kMemoryRows) {
            expected[row * kMemoryColumns + column] = numbered(i);
        }
    }
    EXPECT_EQ(memorySnapshot(), expected);
    // Dropped pixels count too: the case that runs past the memory expects nine, although only
    // three of its writes reach a cell.
    EXPECT_EQ(panel.pixelsWritten(), walk.cells.size());
}

// Columns run first, then rows, and after the last cell the walk returns to the start. With start
// column 5 and end column 3 it never steps sideways: each pixel moves down one row, and after row
// 8 it goes back to row 7.
INSTANTIATE_TEST_SUITE_P(
    Windows, PointerWalk,
    ::testing::Values(
        WalkCase{"RowsThenWrapToStart",
                 10,
                 20,
                 12,
                 21,
                 {{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}, {10, 20}}},
        WalkCase{"OnePixelWindowRepeats", 5, 6, 5, 6, {{5, 6}, {5, 6}}},
        WalkCase{"PastTheMemoryDroppedButCounted",
                 130,
                 161,
                 133,
                 162,
                 {{130, 161},
                  {131, 161},
                  {132, 161},
                  {133, 161},
                  {130, 162},
                  {131, 162},
                  {132, 162},
                  {133, 162},
                  {130, 161}}},
        WalkCase{"ReversedColumnsStayOnTheStartColumn", 5, 7, 3, 8, {{5, 7}, {5, 8}, {5, 7}}},
        WalkCase{"SixteenBitAddresses", 0xFFFF, 0, 0xFFFF, 1, {{0xFFFF, 0}, {0xFFFF, 1}}}),
    testsupport::CaseName{});

struct MappingCase {
    uint8_t madctl;
    Cell first;   // pixel at column counter 10, row counter 20
    Cell second;  // the next one, at column counter 11
};

class MadctlMapping : public PanelFixture, public ::testing::WithParamInterface<MappingCase> {};

// The cells follow from a memory of 132 columns and 162 rows. For 0xA0 the exchange turns counters
// (10, 20) into column 20, row 10, and the row is mirrored to 161 - 10 = 151. The next pixel
// raises the column counter, so the physical row falls to 150.
TEST_P(MadctlMapping, CountersDrivePhysicalColumnsAndRows) {
    const MappingCase& mapping = GetParam();
    command(command::kMemoryAccessControl, {mapping.madctl});
    const std::vector<Rgb666> before = memorySnapshot();
    window(10, 20, 11, 20);
    pixel666({1, 2, 3});
    pixel666({4, 5, 6});

    std::vector<Rgb666> expected = before;
    expected[mapping.first.second * kMemoryColumns + mapping.first.first] = {1, 2, 3};
    expected[mapping.second.second * kMemoryColumns + mapping.second.first] = {4, 5, 6};
    EXPECT_EQ(memorySnapshot(), expected);
}

// MY reverses physical rows, MX physical columns, MV exchanges the counters; BGR and the
// other bits do not move pixels.
INSTANTIATE_TEST_SUITE_P(AllEight, MadctlMapping,
                         ::testing::Values(MappingCase{0x00, {10, 20}, {11, 20}},
                                           MappingCase{0x80, {10, 141}, {11, 141}},
                                           MappingCase{0x40, {121, 20}, {120, 20}},
                                           MappingCase{0xC0, {121, 141}, {120, 141}},
                                           MappingCase{0x20, {20, 10}, {20, 11}},
                                           MappingCase{0xA0, {20, 151}, {20, 150}},
                                           MappingCase{0x60, {111, 10}, {111, 11}},
                                           MappingCase{0xE0, {111, 151}, {111, 150}},
                                           MappingCase{0x1C, {10, 20}, {11, 20}}));

using ControllerTest = PanelFixture;

TEST_F(ControllerTest, PowerOnState) {
    EXPECT_TRUE(panel.asleep());
    EXPECT_FALSE(panel.displayOn());
    EXPECT_EQ(panel.madctl(), 0);
    EXPECT_EQ(panel.pixelFormat(), kPixelFormat18);
    // The noise is the same on every power-on, and it is noise: not one colour.
    PanelController other;
    // Puts one black 18-bit pixel at the origin, so that powerOn() below has something to undo.
    // Without it the comparison could pass even if powerOn() left the memory alone.
    other.receive(command::kMemoryWrite, false, 0);
    for (int i = 0; i < 3; ++i) {
        other.receive(0, true, 0);
    }
    other.powerOn();
    EXPECT_EQ(memorySnapshot(), memoryOf(other));
    EXPECT_NE(panel.memory(0, 0), panel.memory(1, 0));
    EXPECT_NE(panel.memory(0, 0), panel.memory(0, 1));
}

TEST_F(ControllerTest, FullWindowAfterPowerOnStartsAtTheOrigin) {
    command(command::kMemoryWrite);
    pixel666({7, 8, 9});
    pixel666({10, 11, 12});
    EXPECT_EQ(panel.memory(0, 0), (Rgb666{7, 8, 9}));
    EXPECT_EQ(panel.memory(1, 0), (Rgb666{10, 11, 12}));
}

class ResetKind : public PanelFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ResetKind, RestoresSettingsAndKeepsMemory) {
    bringUp(0x68);
    window(3, 4, 3, 4);
    pixels565(0xF800, 1);
    // 0x68 exchanges the counters and mirrors the columns, so column counter 3 and row counter 4
    // reach physical column 131 - 4 = 127, row 3.
    const Rgb666 written = panel.memory(131 - 4, 3);
    waitMs(10);
    if (GetParam()) {
        resetPulse();
    } else {
        command(command::kSoftwareReset);
    }
    EXPECT_TRUE(panel.asleep());
    EXPECT_FALSE(panel.displayOn());
    EXPECT_EQ(panel.madctl(), 0);
    EXPECT_EQ(panel.pixelFormat(), kPixelFormat18);
    EXPECT_EQ(panel.memory(131 - 4, 3), written);
    // Full ranges again: a memory write starts at the origin.
    waitMs(10);
    // The other defaults matter here as well: pixel666() fits only the 18-bit format, and with
    // 0x68 still set the pixel would land at physical (131, 0).
    command(command::kMemoryWrite);
    pixel666({1, 1, 1});
    EXPECT_EQ(panel.memory(0, 0), (Rgb666{1, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, ResetKind, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Hardware" : "Software"; });

// The pulse length is in nanoseconds. 9,000 leaves the setting in place and exactly 10,000 clears
// it, so the limit itself counts as a reset.
TEST_F(ControllerTest, ResetPulseShorterThanTenMicrosecondsIsIgnored) {
    command(command::kMemoryAccessControl, {0x68});
    resetPulse(9'000);
    EXPECT_EQ(panel.madctl(), 0x68);
    resetPulse(10'000);
    EXPECT_EQ(panel.madctl(), 0x00);
}

TEST_F(ControllerTest, BytesWhileResetIsLowAreIgnored) {
    panel.setResetLine(false, ns);
    command(command::kMemoryAccessControl, {0x68});
    EXPECT_EQ(panel.madctl(), 0x00);
}

// The second write has to start with no bytes pending. If 0xF8 were kept, it would pair with the
// leading 0x00 of the new pixel into 0xF800, and the cell would be red instead of blue.
TEST_F(ControllerTest, AnyCommandEndsAMemoryWriteAndDropsTheHalfPixel) {
    bringUp(0x00);
    window(0, 0, 0, 0);
    data({0xF8});  // half a pixel
    command(0x00);
    data({0x07});  // a parameter of the no-op command, not pixel data
    command(command::kMemoryWrite);
    pixels565(0x001F, 1);
    EXPECT_EQ(panel.memory(0, 0), (Rgb666{0, 0, 63}));
}

TEST_F(ControllerTest, UnknownCommandsAndSurplusParametersChangeNothing) {
    bringUp(0x68);
    command(0xB1, {0x01, 0x2C, 0x2D});
    // Only the first parameter is taken, so the value ends as 0x28 and the trailing 0x48 does not
    // replace it.
    command(command::kMemoryAccessControl, {0x28, 0x00, 0x48});
    command(command::kPixelFormatSet, {0x07});  // not a format: kept as it was
    // Parameters of an unknown command are swallowed as data; the sleep and display checks below
    // would notice if one of them changed either state.
    command(0xFF, {0x11, 0x10, 0x28});
    EXPECT_EQ(panel.madctl(), 0x28);
    EXPECT_EQ(panel.pixelFormat(), kPixelFormat16);
    EXPECT_FALSE(panel.asleep());
    EXPECT_TRUE(panel.displayOn());
}

TEST_F(ControllerTest, IncompleteAddressSetKeepsTheOldRange) {
    window(4, 5, 6, 7);
    // Two of the four parameter bytes: a start of 9 with no end. The range is replaced as a whole
    // or not at all, so the write still begins at column 4.
    command(command::kColumnAddressSet, {0x00, 0x09});
    command(command::kMemoryWrite);
    pixel666({2, 3, 4});
    EXPECT_EQ(panel.memory(4, 5), (Rgb666{2, 3, 4}));
}

// Each step starts from the opposite state, beginning with asleep and display off after power-on,
// so each check depends on the command just before it.
TEST_F(ControllerTest, SleepAndDisplayCommands) {
    command(command::kSleepOut);
    EXPECT_FALSE(panel.asleep());
    command(command::kDisplayOn);
    EXPECT_TRUE(panel.displayOn());
    command(command::kDisplayOff);
    EXPECT_FALSE(panel.displayOn());
    command(command::kSleepIn);
    EXPECT_TRUE(panel.asleep());
}

}  // namespace
}  // namespace boardsim::testing
