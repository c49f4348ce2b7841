// SPDX-License-Identifier: MIT
// SPI0 and the GPIO block as the panel sees them: which bytes reach it, in what form, and
// what each costs in virtual time.
#include <bcm2835.h>

#include <algorithm>
#include <functional>

#include "board_fixture.h"
#include "case_name.h"

using testsupport::QuietBoardTest;

namespace {

// Makes bcm2835 calls on the simulated board and checks what comes of them in the byte log, the
// panel's state, the line levels and the virtual clock. startSpi brings SPI0 to one common state;
// the table tests for the wire and the panel lines then apply a row's change and look at the
// outcome, so a row shows the effect of its own change. Tests that read the byte log clear it or
// start with it empty, as they count its entries from the front.
constexpr uint8_t kDataCommandPin = 25;
// SPI0's first chip select line. It follows the controller only while the pin has its SPI
// function; as a plain output it follows its latch instead.
constexpr uint8_t kCe0Pin = 8;

// The library started and SPI0 set up as the device layer does, the data line high.
void startSpi() {
    ASSERT_EQ(bcm2835_init(), 1);
    ASSERT_EQ(bcm2835_spi_begin(), 1);
    bcm2835_spi_setBitOrder(BCM2835_SPI_BIT_ORDER_MSBFIRST);
    bcm2835_spi_setDataMode(BCM2835_SPI_MODE0);
    bcm2835_spi_setClockDivider(128);
    bcm2835_spi_chipSelect(BCM2835_SPI_CS0);
    bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, LOW);
    bcm2835_gpio_fsel(kDataCommandPin, BCM2835_GPIO_FSEL_OUTP);
    // High marks the bytes that follow as data, low as commands. Tests that send a command pull
    // the line low after startSpi.
    bcm2835_gpio_write(kDataCommandPin, HIGH);
}

struct WireCase {
    const char* name;
    std::function<void()> change;  // after the device layer's set-up
    uint8_t sent;
    // Compared only when the byte reaches the panel; rows where it does not just hold 0 here.
    uint8_t wire;
    bool reached;
};

class SpiWireTest : public QuietBoardTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(SpiWireTest, TheByteOnTheWire) {
    startSpi();
    GetParam().change();
    // The panel's count runs on from earlier bytes, so the test compares the difference.
    const uint64_t receivedBefore = boardsim::panel().bytesReceived();
    boardsim::clearLogs();
    bcm2835_spi_transfer(GetParam().sent);
    // A byte is logged even when it does not reach the panel, so one entry is expected in each
    // case. The assertion is fatal because front() on an empty log would be undefined.
    ASSERT_EQ(boardsim::byteLog().size(), 1u);
    const boardsim::ByteRecord& byte = boardsim::byteLog().front();
    EXPECT_EQ(byte.sent, GetParam().sent);
    EXPECT_TRUE(byte.data);
    EXPECT_EQ(byte.reached, GetParam().reached);
    EXPECT_EQ(boardsim::panel().bytesReceived() - receivedBefore, GetParam().reached ? 1u : 0u);
    if (GetParam().reached) {
        EXPECT_EQ(byte.wire, GetParam().wire);
    }
}

// 0x2C is 00101100, which reads 00110100, or 0x34, from the other end. In modes 1 and 2 the byte
// 0x2D, 00101101, moves one place to the right: its last 1 drops out, a 0 comes in at the front,
// and 00010110, or 0x16, arrives. Mode 3 samples on the same rising edge as mode 0, so its byte
// arrives whole.
INSTANTIATE_TEST_SUITE_P(
    Settings, SpiWireTest,
    ::testing::Values(
        WireCase{"AsSetUp", [] {}, 0x2C, 0x2C, true},
        WireCase{"LsbFirstReversesTheByte",
                 [] { bcm2835_spi_setBitOrder(BCM2835_SPI_BIT_ORDER_LSBFIRST); }, 0x2C, 0x34, true},
        WireCase{"Mode3SamplesCorrectly", [] { bcm2835_spi_setDataMode(3); }, 0x2C, 0x2C, true},
        WireCase{"Mode1ShiftsEachBitOnePlace", [] { bcm2835_spi_setDataMode(1); }, 0x2D, 0x16,
                 true},
        WireCase{"Mode2ShiftsEachBitOnePlace", [] { bcm2835_spi_setDataMode(2); }, 0x2D, 0x16,
                 true},
        WireCase{"ChipSelect1LeavesCe0Alone", [] { bcm2835_spi_chipSelect(1); }, 0x2C, 0, false},
        WireCase{"ChipSelectNone", [] { bcm2835_spi_chipSelect(2); }, 0x2C, 0, false},
        WireCase{"ChipSelectBoth", [] { bcm2835_spi_chipSelect(3); }, 0x2C, 0x2C, true},
        WireCase{"Ce0ActiveHigh", [] { bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, HIGH); },
                 0x2C, 0, false},
        // An unselected line active high idles low, which selects an active-low panel.
        WireCase{"Ce1SelectedWhileCe0IsActiveHigh",
                 [] {
                     bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, HIGH);
                     bcm2835_spi_chipSelect(1);
                 },
                 0x2C, 0x2C, true},
        WireCase{"Gpio8OutputLowSelects",
                 [] {
                     bcm2835_gpio_fsel(kCe0Pin, BCM2835_GPIO_FSEL_OUTP);
                     bcm2835_gpio_write(kCe0Pin, LOW);
                     // Takes the controller's own selection away, so that only the low latch of
                     // GPIO 8 can be selecting the panel.
                     bcm2835_spi_chipSelect(2);
                 },
                 0x2C, 0x2C, true},
        WireCase{"Gpio8OutputHighDeselects",
                 [] {
                     // The controller still has CE0 selected from startSpi, but the pin no longer
                     // listens to it and its high latch keeps the panel deselected.
                     bcm2835_gpio_fsel(kCe0Pin, BCM2835_GPIO_FSEL_OUTP);
                     bcm2835_gpio_write(kCe0Pin, HIGH);
                 },
                 0x2C, 0, false},
        WireCase{"Gpio8InputDeselects", [] { bcm2835_gpio_fsel(kCe0Pin, BCM2835_GPIO_FSEL_INPT); },
                 0x2C, 0, false},
        WireCase{"MosiNotOnSpi", [] { bcm2835_gpio_fsel(10, BCM2835_GPIO_FSEL_OUTP); }, 0x2C, 0,
                 false},
        WireCase{"AfterSpiEnd", [] { bcm2835_spi_end(); }, 0x2C, 0, false},
        // Beginning again resets the controller: mode 0, CE0, active low.
        WireCase{"BeginAgainResetsTheMode",
                 [] {
                     // Had mode 1 outlived the new begin, 0x2D would arrive as 0x16 instead of
                     // unchanged.
                     bcm2835_spi_setDataMode(1);
                     bcm2835_spi_end();
                     bcm2835_spi_begin();
                 },
                 0x2D, 0x2D, true},
        WireCase{"BeginAgainResetsTheChipSelect",
                 [] {
                     // Unlike the row above, no spi_end comes in between: a second begin is enough
                     // to reset the settings.
                     bcm2835_spi_setChipSelectPolarity(BCM2835_SPI_CS0, HIGH);
                     bcm2835_spi_chipSelect(2);
                     bcm2835_spi_begin();
                 },
                 0x2C, 0x2C, true}),
    testsupport::CaseName{});

// On the wrong clock edge each byte's bits arrive one place late, the first one being the last
// bit of the byte before: bytes in a row carry their garbage on, in either of the two modes.
TEST_F(QuietBoardTest, WrongClockEdgeCarriesEachLastBitIntoTheNextByte) {
    const std::vector<uint8_t> sent{0x2D, 0x80, 0x01, 0x00, 0xFF};
    // Each value is the sent byte shifted right by one, with the previous byte's last bit on top.
    // 0x80 becomes 0x40 and gains 0x80 from the 1 that ends 0x2D, giving 0xC0; 0x01 follows a 0
    // and becomes 0x00; 0x00 then takes over that 1 as 0x80; 0xFF follows a 0 and becomes 0x7F.
    const std::vector<uint8_t> wire{0x16, 0xC0, 0x00, 0x80, 0x7F};
    for (const uint8_t mode : {BCM2835_SPI_MODE1, BCM2835_SPI_MODE2}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Starts the second mode without a bit left over. The last 1 of 0xFF would otherwise turn
        // the first byte from 0x16 into 0x96.
        boardsim::reset();
        startSpi();
        bcm2835_spi_setDataMode(mode);
        boardsim::clearLogs();
        for (const uint8_t byte : sent) {
            bcm2835_spi_transfer(byte);
        }
        std::vector<uint8_t> seen;
        for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
            seen.push_back(byte.wire);
        }
        EXPECT_EQ(seen, wire);
    }
}

TEST_F(QuietBoardTest, WrongClockEdgeIsNotedOncePerModeSetting) {
    // Counts the panel's notes afresh at each call, over the whole test, so the second expectation
    // includes the first note.
    const auto edgeNotes = [] {
        return std::count_if(
            boardsim::panel().notes().begin(), boardsim::panel().notes().end(),
            [](const std::string& note) { return note.find("SPI mode") != std::string::npos; });
    };
    startSpi();
    bcm2835_spi_setDataMode(1);
    for (int i = 0; i < 3; ++i) {
        bcm2835_spi_transfer(0x00);
    }
    EXPECT_EQ(edgeNotes(), 1);
    // Setting a mode again allows one more note, although the new mode is on the wrong edge too.
    bcm2835_spi_setDataMode(2);
    bcm2835_spi_transfer(0x00);
    EXPECT_EQ(edgeNotes(), 2);
}

TEST_F(QuietBoardTest, ByteTimeFollowsTheClockDivider) {
    startSpi();
    // A bit lasts the divider times 4 ns, and a byte eight bits: 128 * 4 * 8 = 4096 ns and 2 * 4 *
    // 8 = 64 ns. A divider of 0 counts as 65536, the slowest clock, at 2097152 ns a byte.
    for (const auto& [divider, byteNs] :
         {std::pair<uint16_t, uint64_t>{128, 4096}, {2, 64}, {0, 8 * 65536 * 4}}) {
        bcm2835_spi_setClockDivider(divider);
        const uint64_t before = boardsim::nowNs();
        bcm2835_spi_transfer(0);
        EXPECT_EQ(boardsim::nowNs() - before, byteNs + boardsim::kSpiTransferOverheadNs)
            << "divider " << divider;
    }
}

TEST_F(QuietBoardTest, TransferOfManyBytesIsOneFrameReceivingZeros) {
    startSpi();
    char transmit[] = {1, 2, 3, 4};
    // Filled with a value other than 0, so that zeros afterwards show that the transfer wrote to
    // the buffer.
    char receive[] = {9, 9, 9, 9};
    boardsim::clearLogs();
    const uint64_t before = boardsim::nowNs();
    bcm2835_spi_transfernb(transmit, receive, 4);
    // The overhead is paid once for the whole frame; four single transfers would pay it four
    // times.
    EXPECT_EQ(boardsim::nowNs() - before, 4 * 4096 + boardsim::kSpiTransferOverheadNs);
    ASSERT_EQ(boardsim::byteLog().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boardsim::byteLog()[i].sent, i + 1);
        EXPECT_TRUE(boardsim::byteLog()[i].reached);
        EXPECT_EQ(receive[i], 0);
    }
}

TEST_F(QuietBoardTest, WithoutRootSpiDoesNothing) {
    // Has to come before bcm2835_init. Without root the library still starts, and only the start
    // of SPI reports failure with 0.
    configureQuiet([](boardsim::Settings& settings) { settings.root = false; });
    ASSERT_EQ(bcm2835_init(), 1);
    EXPECT_EQ(bcm2835_spi_begin(), 0);
    bcm2835_gpio_fsel(kDataCommandPin, BCM2835_GPIO_FSEL_OUTP);  // GPIO still works
    bcm2835_gpio_write(kDataCommandPin, HIGH);
    EXPECT_EQ(bcm2835_gpio_lev(kDataCommandPin), 1);
    ::testing::internal::CaptureStderr();
    const uint64_t before = boardsim::nowNs();
    bcm2835_spi_setClockDivider(2);
    bcm2835_spi_transfer(0x2C);
    bcm2835_spi_transfer(0x2D);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Neither the divider nor the two transfers cost virtual time when SPI is not available.
    EXPECT_EQ(boardsim::nowNs(), before);
    EXPECT_EQ(boardsim::panel().bytesReceived(), 0u);
    // Both bytes are still logged, marked as not having reached the panel.
    ASSERT_EQ(boardsim::byteLog().size(), 2u);
    EXPECT_FALSE(boardsim::byteLog()[0].reached);
    // One message for the whole run.
    EXPECT_EQ(said.find("boardsim: "), 0u);
    // The text begins with the tag, and a search from position 1 finds no other, so the second
    // transfer added no message.
    EXPECT_EQ(said.find("boardsim: ", 1), std::string::npos);
}

struct LevelCase {
    const char* name;
    std::function<void()> change;
    uint8_t pin;
    uint8_t level;
};

class GpioLevelTest : public QuietBoardTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(GpioLevelTest, ReadsTheLevel) {
    ASSERT_EQ(bcm2835_init(), 1);
    GetParam().change();
    EXPECT_EQ(bcm2835_gpio_lev(GetParam().pin), GetParam().level);
}

// Key lines are pulled up, so a free key reads 1 and a held one 0; input 7 is GPIO 16 and input 0
// is GPIO 6. An output reads its latch, which starts low, whatever the key does. The chip's lines
// end at 53, so 60 reads 0 even after a high is written to it.
INSTANTIATE_TEST_SUITE_P(
    Lines, GpioLevelTest,
    ::testing::Values(
        LevelCase{"KeyLinePulledUp", [] {}, 16, 1},
        LevelCase{"KeyLineHeldByName", [] { boardsim::holdInput(7, true); }, 16, 0},
        LevelCase{"KeyLineHeldFromOutside", [] { boardsim::holdInputFromOutside(0, true); }, 6, 0},
        LevelCase{"KeyLineReleasedFromOutside",
                  [] {
                      boardsim::holdInputFromOutside(0, true);
                      boardsim::holdInputFromOutside(0, false);
                  },
                  6, 1},
        LevelCase{"LineWithNothingAttached", [] {}, 4, 0},
        LevelCase{"LineDrivenFromOutside", [] { boardsim::setExternalLevel(4, true); }, 4, 1},
        LevelCase{"OutputReadsItsLatch",
                  [] {
                      // The latch is high before the pin becomes an output. The held key would
                      // pull an input down to 0, so reading 1 shows that the latch decides.
                      bcm2835_gpio_write(16, HIGH);
                      bcm2835_gpio_fsel(16, BCM2835_GPIO_FSEL_OUTP);
                      boardsim::holdInput(7, true);
                  },
                  16, 1},
        LevelCase{"OutputLowOnAPulledUpLine", [] { bcm2835_gpio_fsel(16, BCM2835_GPIO_FSEL_OUTP); },
                  16, 0},
        LevelCase{"NoSuchLine", [] { bcm2835_gpio_write(60, HIGH); }, 60, 0}),
    testsupport::CaseName{});

TEST_F(QuietBoardTest, ResetLineReachesThePanel) {
    ASSERT_EQ(bcm2835_init(), 1);
    // Written before the pin becomes an output; with the latch still low, the change of function
    // would itself pull the reset line down.
    bcm2835_gpio_write(27, HIGH);
    bcm2835_gpio_fsel(27, BCM2835_GPIO_FSEL_OUTP);
    bcm2835_spi_begin();
    bcm2835_gpio_fsel(kDataCommandPin, BCM2835_GPIO_FSEL_OUTP);
    bcm2835_gpio_write(kDataCommandPin, LOW);
    bcm2835_spi_transfer(0x29);  // display on
    ASSERT_TRUE(boardsim::panel().displayOn());
    bcm2835_delay(10);
    bcm2835_gpio_write(27, LOW);
    // Keeps the line low for a millisecond of virtual time, long enough for the panel to take the
    // reset.
    bcm2835_delay(1);
    bcm2835_gpio_write(27, HIGH);
    EXPECT_FALSE(boardsim::panel().displayOn());  // the reset turned it off again
}

// What the panel's reset line (GPIO 27) and the backlight (GPIO 24) do as their functions and
// latches change. A line drives the panel only while it is an output: undriven, the reset line
// is pulled high and the backlight stays dark, whatever the latch holds.
struct PanelLinesCase {
    const char* name;
    std::function<void()> change;  // with the display switched on, both lines inputs
    // Seen through the display: it is switched on beforehand, and a reset that takes effect
    // switches it off.
    bool resetTookEffect;
    bool lit;
};

class PanelLinesTest : public QuietBoardTest,
                       public ::testing::WithParamInterface<PanelLinesCase> {};

constexpr uint8_t kResetPin = 27;
constexpr uint8_t kBacklightPin = 24;

// A pulse on the reset line's latch, long enough for the panel to take it if it sees it.
void pulseResetLatch() {
    bcm2835_gpio_write(kResetPin, LOW);
    bcm2835_delay(1);
    bcm2835_gpio_write(kResetPin, HIGH);
}

TEST_P(PanelLinesTest, ALineDrivesThePanelOnlyAsAnOutput) {
    startSpi();
    bcm2835_gpio_write(kDataCommandPin, LOW);
    bcm2835_spi_transfer(0x29);  // display on
    // Without a display that is on to begin with, a later off could not be put down to the reset.
    ASSERT_TRUE(boardsim::panel().displayOn());
    GetParam().change();
    EXPECT_EQ(boardsim::panel().displayOn(), !GetParam().resetTookEffect);
    EXPECT_EQ(boardsim::backlightOn(), GetParam().lit);
    // Lit, the panel still asleep shows a white page; dark, the glass is black.
    const boardsim::Rgb888 seen = boardsim::glass().at(64, 64);
    EXPECT_EQ(seen, GetParam().lit ? boardsim::kGlassWhite : boardsim::kGlassBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PanelLinesTest,
    ::testing::Values(
        PanelLinesCase{"UndrivenLinesIgnoreTheirLatches",
                       [] {
                           // startSpi sets up neither line, so both are still inputs here and the
                           // writes stay in their latches.
                           pulseResetLatch();
                           bcm2835_gpio_write(kBacklightPin, HIGH);
                       },
                       false, false},
        PanelLinesCase{"AlternateFunctionDoesNotDriveThem",
                       [] {
                           bcm2835_gpio_fsel(kResetPin, BCM2835_GPIO_FSEL_ALT0);
                           bcm2835_gpio_fsel(kBacklightPin, BCM2835_GPIO_FSEL_ALT0);
                           pulseResetLatch();
                           bcm2835_gpio_write(kBacklightPin, HIGH);
                       },
                       false, false},
        PanelLinesCase{"OutputsFollowTheirLatches",
                       [] {
                           bcm2835_gpio_fsel(kResetPin, BCM2835_GPIO_FSEL_OUTP);
                           pulseResetLatch();
                           bcm2835_gpio_fsel(kBacklightPin, BCM2835_GPIO_FSEL_OUTP);
                           bcm2835_gpio_write(kBacklightPin, HIGH);
                       },
                       true, true},
        PanelLinesCase{"OutputLowKeepsTheBacklightDark",
                       [] {
                           // The latch is high when the pin becomes an output, so the backlight
                           // comes on first. The dark result then comes from the low write, not
                           // from a line that was never driven.
                           bcm2835_gpio_write(kBacklightPin, HIGH);
                           bcm2835_gpio_fsel(kBacklightPin, BCM2835_GPIO_FSEL_OUTP);
                           bcm2835_gpio_write(kBacklightPin, LOW);
                       },
                       false, false},
        // Letting go of a line held low releases the reset and puts the backlight out.
        PanelLinesCase{"OutputsMadeInputsAgain",
                       [] {
                           // This row never writes the reset latch, so the line goes low as soon
                           // as it is an output. The delay holds it there long enough to count,
                           // and the change back to an input lets the pull-up raise it.
                           bcm2835_gpio_fsel(kResetPin, BCM2835_GPIO_FSEL_OUTP);
                           bcm2835_delay(1);
                           bcm2835_gpio_fsel(kResetPin, BCM2835_GPIO_FSEL_INPT);
                           bcm2835_gpio_fsel(kBacklightPin, BCM2835_GPIO_FSEL_OUTP);
                           bcm2835_gpio_write(kBacklightPin, HIGH);
                           // The latch stays high, yet the backlight goes out because the pin no
                           // longer drives it.
                           bcm2835_gpio_fsel(kBacklightPin, BCM2835_GPIO_FSEL_INPT);
                       },
                       true, false}),
    testsupport::CaseName{});

}  // namespace
