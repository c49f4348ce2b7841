// SPDX-License-Identifier: MIT
// The kernel build's backend in this process, making its real calls to the kernel's GPIO
// character device and spidev as the simulated board's kernel door serves them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board.h"
#include "board_choice.h"
#include "board_wiring.h"
#include "case_name.h"
#include "kernel_door.h"
#include "panel_bring_up.h"

namespace {

using kerneldoor::CallKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kProgram = "kernelboard_test";

std::vector<kerneldoor::Call> callsOf(CallKind kind) {
    std::vector<kerneldoor::Call> found;
    std::copy_if(kerneldoor::calls().begin(), kerneldoor::calls().end(), std::back_inserter(found),
                 [kind](const kerneldoor::Call& call) { return call.kind == kind; });
    return found;
}

// Lengths of the SPI messages sent since the calls were cleared.
std::vector<uint32_t> messageLengths() {
    std::vector<uint32_t> lengths;
    for (const kerneldoor::Call& call : callsOf(CallKind::SpiMessage)) {
        lengths.push_back(call.a);
    }
    return lengths;
}

// A fresh machine behind a fresh kernel of the given layout; the backend closed before.
class KernelBoard : public ::testing::Test {
  protected:
    void TearDown() override {
        lcdboard::closeBoard();
        DEV_ClearError();
    }

    void install(const kerneldoor::Layout& layout,
                 const boardsim::Settings& settings = testsupport::quietSettings()) {
        lcdboard::closeBoard();
        DEV_ClearError();
        boardsim::reset();
        boardsim::configure(settings);
        kerneldoor::install(layout);
    }
    void bringUp(const kerneldoor::Layout& layout = kerneldoor::pi4Layout()) {
        install(layout);
        testsupport::bringUpPanel();
        DEV_Delay_ms(0);  // the last command of the bring-up, still in its batch
        boardsim::clearLogs();
        kerneldoor::clearCalls();
    }
};

struct LayoutCase {
    const char* name;
    kerneldoor::Layout layout;
    unsigned headerChip;
};

class OnEveryLayout : public KernelBoard, public ::testing::WithParamInterface<LayoutCase> {};

// The header's chip is found by its label wherever it is numbered; the board's lines, and only
// those, are held by this program, and SPI0's lines stay free. The panel's data/command and reset
// lines stay as they are until the program gives them a level; the backlight is lit, as an
// output with a pull-up (for when it is let go); the inputs get no bias flag.
TEST_P(OnEveryLayout, RequestsTheBoardLinesOfTheHeaderChip) {
    const LayoutCase& which = GetParam();
    install(which.layout);
    std::string printed;
    ASSERT_EQ(testsupport::startDevice(&printed), 0);
    EXPECT_EQ(printed, "bcm2835 init success !!! \r\n");

    for (unsigned offset = 0; offset < 28; ++offset) {
        const kerneldoor::LineView line = kerneldoor::line(which.headerChip, offset);
        const bool board = lcdboard::programLineIndex(offset) >= 0;
        EXPECT_EQ(line.consumer, board ? kProgram : "") << "GPIO " << offset;
        EXPECT_EQ(line.biasTouched, offset == PIN_BACKLIGHT) << "GPIO " << offset;
    }
    for (const kerneldoor::Chip& chip : which.layout.chips) {
        if (chip.number != which.headerChip) {
            for (unsigned offset = 0; offset < chip.lines; ++offset) {
                EXPECT_EQ(kerneldoor::line(chip.number, offset).consumer, "")
                    << "gpiochip" << chip.number << " line " << offset;
            }
        }
    }
    EXPECT_FALSE(kerneldoor::line(which.headerChip, PIN_PANEL_DC).output);
    EXPECT_FALSE(kerneldoor::line(which.headerChip, PIN_PANEL_RESET).output);
    EXPECT_TRUE(kerneldoor::line(which.headerChip, PIN_BACKLIGHT).output);
    EXPECT_FALSE(kerneldoor::line(which.headerChip, PIN_KEY3).output);
}

kerneldoor::Layout olderPi5Layout() {
    kerneldoor::Layout layout = kerneldoor::pi5Layout();
    layout.chips[0].number = 4;  // kernels before 6.6.45 numbered the header's chip 4
    return layout;
}

kerneldoor::Layout pi3Layout() {
    return {.chips = {{0, "pinctrl-bcm2835", 54, true}, {1, "raspberrypi-exp-gpio", 8}}};
}

// Two chips with a header's label (an overlay's second pin controller, a stand-in of gpio-sim):
// the lowest-numbered is the header's, wherever the listing puts it.
kerneldoor::Layout twoHeaderLabels(unsigned header, unsigned other) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.chips = {{other, "pinctrl-bcm2711", 58, false}, {header, "pinctrl-bcm2711", 58, true}};
    return layout;
}

INSTANTIATE_TEST_SUITE_P(Boards, OnEveryLayout,
                         ::testing::Values(LayoutCase{"Pi5", kerneldoor::pi5Layout(), 0},
                                           LayoutCase{"Pi5OlderKernel", olderPi5Layout(), 4},
                                           LayoutCase{"Pi4", kerneldoor::pi4Layout(), 0},
                                           LayoutCase{"Pi3", pi3Layout(), 0},
                                           LayoutCase{"TwoHeaderLabels", twoHeaderLabels(2, 9), 2},
                                           LayoutCase{"TwoHeaderLabelsSideBySide",
                                                      twoHeaderLabels(0, 1), 0}),
                         testsupport::CaseName());

// The lines the backend requests are the device layer's, but CE0, which SPI0's driver owns.
TEST(BoardWiring, IsTheDeviceLayersLinesButChipSelect) {
    std::vector<uint8_t> device = {PIN_PANEL_RESET, PIN_PANEL_DC, PIN_BACKLIGHT, PIN_JOY_UP,
                                   PIN_JOY_DOWN,    PIN_JOY_LEFT, PIN_JOY_RIGHT, PIN_JOY_PRESS,
                                   PIN_KEY1,        PIN_KEY2,     PIN_KEY3};
    std::vector<uint8_t> requested;
    for (std::size_t i = 0; i < lcdboard::kProgramLineCount; ++i) {
        requested.push_back(static_cast<uint8_t>(lcdboard::kBoardWiring[i].gpio));
    }
    std::sort(device.begin(), device.end());
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, device);
    EXPECT_EQ(lcdboard::boardLine(PIN_PANEL_CS)->use, lcdboard::LineUse::Spi);
}

TEST_F(KernelBoard, SetsSpiOnceAtTheStartWithTheBoardsSettings) {
    install(kerneldoor::pi4Layout());
    ASSERT_EQ(testsupport::startDevice(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> settings;
    for (const kerneldoor::Call& call : callsOf(CallKind::SpiSetting)) {
        settings.emplace_back(call.a, call.b);
    }
    EXPECT_THAT(settings,
                ElementsAre(std::pair<uint32_t, uint32_t>(SPI_IOC_WR_MODE, SPI_MODE_0),
                            std::pair<uint32_t, uint32_t>(SPI_IOC_WR_BITS_PER_WORD, 8),
                            std::pair<uint32_t, uint32_t>(SPI_IOC_WR_MAX_SPEED_HZ, 1'953'125)));
    for (uint8_t pin : boardsim::kSpi0Pins) {
        EXPECT_EQ(kerneldoor::line(0, pin).consumer, "") << "GPIO " << unsigned{pin};
    }
}

// Every failure of the start is found by the backend's open: its cause and remedy on standard
// error (from DEV_ModuleInit),
// the device layer's failure line, nothing left open, and no advice to run as root.
struct FailureCase {
    const char* name;
    kerneldoor::Layout layout;
    std::string error;
    boardsim::Settings settings = testsupport::quietSettings();
    std::string simulatorSays = "";  // the simulator's own lines before the error
};

boardsim::Settings quietWith(void (*change)(boardsim::Settings&)) {
    boardsim::Settings settings = testsupport::quietSettings();
    change(settings);
    return settings;
}

kerneldoor::Layout pi4With(void (*change)(kerneldoor::Layout&)) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    change(layout);
    return layout;
}

const std::string kGroupsRemedy =
    "; add it with 'sudo usermod -aG gpio,spi $USER', then log in again\n";
const std::string kRefusedRemedy =
    " (Invalid argument): SPI0 must be run by the kernel's own SPI driver (dtparam=spi=on) with "
    "no other device claiming it\n";

class StartFailure : public KernelBoard, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailure, NamesItsCauseAndRemedyAndLeavesNothingOpen) {
    install(GetParam().layout, GetParam().settings);
    ::testing::internal::CaptureStderr();
    std::string printed;
    EXPECT_EQ(testsupport::startDevice(&printed), 1);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors, GetParam().simulatorSays + kProgram + ": " + GetParam().error);
    EXPECT_EQ(printed, "bcm2835 init failed  !!! \r\n");
    EXPECT_THAT(printed + errors, Not(HasSubstr("root")));
    EXPECT_EQ(kerneldoor::openDescriptors(), 0u);
    EXPECT_EQ(kerneldoor::line(0, PIN_PANEL_RESET).consumer, "");
    EXPECT_EQ(lcdboard::currentBoard(), nullptr) << "nothing is started after a failed start";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartFailure,
    ::testing::Values(
        FailureCase{"NoHeaderChip", kerneldoor::noHeaderLayout(),
                    "no GPIO chip of the 40-pin header: none of /dev/gpiochip* is labelled "
                    "pinctrl-bcm2835 (Pi 1-3, Zero), pinctrl-bcm2711 (Pi 4, 400, CM4) or "
                    "pinctrl-rp1 (Pi 5, 500, CM5); this program needs a Raspberry Pi\n"},
        FailureCase{"ChipPermission", pi4With([](auto& l) { l.chipsDenied = true; }),
                    "permission denied on /dev/gpiochip0: the user must be in the group gpio" +
                        kGroupsRemedy},
        FailureCase{"LineBusy", pi4With([](auto& l) {
                        l.held = {{0, PIN_BACKLIGHT, "fan-control"}};
                    }),
                    "GPIO 24 is busy: it is held by \"fan-control\"; stop that program or "
                    "driver, then start again\n"},
        FailureCase{"SpidevMissing", pi4With([](auto& l) { l.spidevPresent = false; }),
                    "/dev/spidev0.0 is missing: SPI is off; turn it on with dtparam=spi=on in "
                    "/boot/firmware/config.txt, then reboot\n"},
        FailureCase{"SpidevPermission", pi4With([](auto& l) { l.spidevDenied = true; }),
                    "permission denied on /dev/spidev0.0: the user must be in the group spi" +
                        kGroupsRemedy},
        FailureCase{"ModeRefused", pi4With([](auto& l) { l.refusedSpiRequest = SPI_IOC_WR_MODE; }),
                    "/dev/spidev0.0 refuses SPI mode 0" + kRefusedRemedy},
        FailureCase{"WordSizeRefused",
                    pi4With([](auto& l) { l.refusedSpiRequest = SPI_IOC_WR_BITS_PER_WORD; }),
                    "/dev/spidev0.0 refuses 8-bit words" + kRefusedRemedy},
        FailureCase{"ClockRefused",
                    pi4With([](auto& l) { l.refusedSpiRequest = SPI_IOC_WR_MAX_SPEED_HZ; }),
                    "/dev/spidev0.0 refuses a clock of 1953125 Hz" + kRefusedRemedy},
        // The simulator's settings for a failed start, as this build meets them.
        FailureCase{"WithoutGroups", kerneldoor::pi4Layout(),
                    "permission denied on /dev/gpiochip0: the user must be in the group gpio" +
                        kGroupsRemedy,
                    quietWith([](auto& s) { s.root = false; })},
        FailureCase{"FailedStart", kerneldoor::pi4Layout(),
                    "requesting the board's lines on /dev/gpiochip0 failed: Input/output error\n",
                    quietWith([](auto& s) { s.failInit = true; }),
                    "boardsim: the GPIO chip refuses the board's lines (BOARDSIM_FAIL_INIT=1)\n"},
        FailureCase{"BufferBelowOneTransfer", pi4With([](auto& l) { l.bufsiz = 127; }),
                    "spidev's buffer size of 127 bytes is below the 128 bytes a transfer takes "
                    "there; set spidev.bufsiz=4096 on the kernel's command line "
                    "(/boot/firmware/cmdline.txt), then reboot\n"}),
    testsupport::CaseName());

// The other consumer keeps its line; the backend gives back what it had taken.
TEST_F(KernelBoard, LineHeldByAnotherConsumerStaysWithIt) {
    kerneldoor::Layout layout = kerneldoor::pi5Layout();
    layout.held = {{0, PIN_KEY1, "other-program"}};
    install(layout);
    const lcdboard::BoardError error = lcdboard::openBoard(lcdboard::BoardChoice::Kernel);
    EXPECT_THAT(error.message(), HasSubstr("GPIO 21 is busy"));
    EXPECT_EQ(error.code(), EBUSY);
    EXPECT_EQ(kerneldoor::line(0, PIN_KEY1).consumer, "other-program");
    EXPECT_EQ(kerneldoor::openDescriptors(), 0u);
}

// LCD_Clear: one message per run of bytes at one data/command level, split only at the
// driver's buffer size, and each at its level.
struct BufferCase {
    std::optional<unsigned> bufsiz;
    std::vector<uint32_t> lengths;
};

class ClearMessages : public KernelBoard, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ClearMessages, AreOnePerLevelRunSplitAtTheBufferSize) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.bufsiz = GetParam().bufsiz;
    bringUp(layout);

    LCD_Clear(0x1234);
    DEV_Delay_ms(0);

    EXPECT_EQ(messageLengths(), GetParam().lengths);
    std::vector<uint32_t> levels;
    for (const kerneldoor::Call& call : callsOf(CallKind::SpiMessage)) {
        EXPECT_EQ(call.result, 0);
        levels.push_back(call.b);
    }
    std::vector<uint32_t> expected = {0, 1, 0, 1, 0};
    expected.resize(GetParam().lengths.size(), 1);
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(callsOf(CallKind::LineSet).size(), 5u) << "one line call per level change";
    std::size_t pixels = 0;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        pixels += byte.data && byte.reached ? 1 : 0;
    }
    EXPECT_EQ(pixels, 8u + 128 * 128 * 2);
}

std::vector<uint32_t> windowThen(uint32_t frame, unsigned frames) {
    std::vector<uint32_t> lengths = {1, 4, 1, 4, 1};
    lengths.insert(lengths.end(), frames, frame);
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(Bufsiz, ClearMessages,
                         ::testing::Values(BufferCase{4096, windowThen(4096, 8)},
                                           BufferCase{65536, windowThen(32768, 1)},
                                           BufferCase{std::nullopt, windowThen(4096, 8)},
                                           BufferCase{131072, windowThen(32768, 1)},
                                           // spidev rounds each length up to 128 bytes: a
                                           // 1000-byte message takes 1024 of its 1000.
                                           BufferCase{1000,
                                                      [] {
                                                          auto lengths = windowThen(896, 36);
                                                          lengths.push_back(512);
                                                          return lengths;
                                                      }()},
                                           BufferCase{200, windowThen(128, 256)}));

// Bytes waiting in a batch go out before anything that changes a line or lets time pass.
struct FlushCase {
    const char* name;
    void (*action)();
    std::optional<CallKind> after;  // the action's own call, if it makes one
};

class FlushFirst : public KernelBoard, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushFirst, SendsTheBatchBeforeTheCall) {
    bringUp();
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    kerneldoor::clearCalls();
    for (uint8_t byte : {uint8_t{0x11}, uint8_t{0x22}, uint8_t{0x33}}) {
        DEV_SPI_WriteByte(byte);
    }
    EXPECT_TRUE(kerneldoor::calls().empty()) << "the bytes wait for one message";
    GetParam().action();

    std::vector<std::pair<CallKind, uint32_t>> seen;
    for (const kerneldoor::Call& call : kerneldoor::calls()) {
        seen.emplace_back(call.kind, call.a);
    }
    EXPECT_EQ(messageLengths(), std::vector<uint32_t>{3});
    ASSERT_GE(seen.size(), GetParam().after ? 2u : 1u);
    EXPECT_EQ(seen[0], std::make_pair(CallKind::SpiMessage, uint32_t{3}));
    if (GetParam().after) {
        EXPECT_EQ(seen[1].first, *GetParam().after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FlushFirst,
    ::testing::Values(
        FlushCase{"LevelChange", [] { DEV_Digital_Write(PIN_PANEL_DC, 0); }, CallKind::LineSet},
        FlushCase{"Read", [] { DEV_Digital_Read(PIN_KEY2); }, CallKind::LineGet},
        FlushCase{"Delay", [] { DEV_Delay_ms(3); }, CallKind::Sleep},
        // An input made an output is driven at the level it has: read first.
        FlushCase{"Direction", [] { DEV_GPIO_Mode(PIN_JOY_UP, 1); }, CallKind::LineGet},
        FlushCase{"ClockChange", [] { DEV_SPI_SetClockHz(3'906'250); }, CallKind::SpiSetting},
        FlushCase{"Close", [] { lcdboard::closeBoard(); }, CallKind::Close}),
    testsupport::CaseName());

TEST_F(KernelBoard, WritingTheLevelALineHasMakesNoCall) {
    bringUp();
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
    kerneldoor::clearCalls();
    DEV_SPI_WriteByte(0x44);
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    DEV_Digital_Write(PIN_BACKLIGHT, 7);  // any non-zero value is high
    DEV_Digital_Write(PIN_PANEL_CS, 0);   // CE0 is the SPI driver's
    DEV_GPIO_Mode(PIN_PANEL_CS, 0);
    EXPECT_TRUE(kerneldoor::calls().empty());
}

// A level written while a line is an input is what it drives once it becomes an output, as a
// latch register holds it.
TEST_F(KernelBoard, LevelWrittenToAnInputIsDrivenWhenItBecomesAnOutput) {
    bringUp();
    DEV_Digital_Write(PIN_JOY_UP, 1);
    EXPECT_TRUE(kerneldoor::calls().empty());
    DEV_GPIO_Mode(PIN_JOY_UP, 1);
    EXPECT_EQ(DEV_Digital_Read(PIN_JOY_UP), 1);
    EXPECT_TRUE(kerneldoor::line(0, PIN_JOY_UP).output);
}

// Each delay is asked of the kernel as long as the program asked for it, and passes so in the
// machine: a reset pulse or the wait after sleep-out cut short would go unseen on the glass.
TEST_F(KernelBoard, DelaysLastAsLongAsAsked) {
    bringUp();
    for (uint32_t ms : {1u, 5u, 120u, 999u, 1000u, 1001u, 2500u}) {
        SCOPED_TRACE(ms);
        kerneldoor::clearCalls();
        const uint64_t before = boardsim::nowNs();
        DEV_Delay_ms(ms);
        EXPECT_EQ(boardsim::nowNs() - before, uint64_t{ms} * 1'000'000);
        const std::vector<kerneldoor::Call> sleeps = callsOf(CallKind::Sleep);
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].a, ms);
        EXPECT_EQ(sleeps[0].b, 0u) << "nanoseconds beyond the milliseconds";
    }
    kerneldoor::clearCalls();
    DEV_Delay_ms(0);
    EXPECT_TRUE(callsOf(CallKind::Sleep).empty());
}

// Bytes of DEV_SPI_Write_nByte and of single-byte writes alike go out as messages that fit the
// buffer as spidev counts it, and no larger than the backend's own batch; every byte arrives.
struct WriteCase {
    const char* name;
    std::optional<unsigned> bufsiz;
    std::vector<uint32_t> blockMessages;  // 70000 bytes through DEV_SPI_Write_nByte
    std::vector<uint32_t> byteMessages;   // 70000 bytes through DEV_SPI_WriteByte
};

class WriteMessages : public KernelBoard, public ::testing::WithParamInterface<WriteCase> {};

std::vector<uint32_t> repeated(uint32_t length, unsigned times, std::vector<uint32_t> then = {}) {
    std::vector<uint32_t> lengths(times, length);
    lengths.insert(lengths.end(), then.begin(), then.end());
    return lengths;
}

TEST_P(WriteMessages, FitTheBufferAndCarryEveryByte) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.bufsiz = GetParam().bufsiz;
    bringUp(layout);
    std::vector<uint8_t> block(70000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    DEV_SPI_Write_nByte(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(messageLengths(), GetParam().blockMessages);
    std::vector<uint8_t> wire;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        wire.push_back(byte.wire);
    }
    EXPECT_TRUE(wire == block) << "the panel got other bytes";

    kerneldoor::clearCalls();
    for (int i = 0; i < 70000; ++i) {
        DEV_SPI_WriteByte(static_cast<uint8_t>(i));
    }
    DEV_Delay_ms(0);
    EXPECT_EQ(messageLengths(), GetParam().byteMessages);
}

INSTANTIATE_TEST_SUITE_P(
    Bufsiz, WriteMessages,
    ::testing::Values(
        WriteCase{"BelowDefault", 1000, repeated(896, 78, {112}), repeated(896, 78, {112})},
        WriteCase{"Default", 4096, repeated(4096, 17, {368}), repeated(4096, 17, {368})},
        WriteCase{"Absent", std::nullopt, repeated(4096, 17, {368}), repeated(4096, 17, {368})},
        WriteCase{"AboveTheBatch", 100000, {65536, 4464}, {65536, 4464}}),
    testsupport::CaseName());

// A message the driver refuses after the start is an error the program gets back, and the
// process goes on: the next calls are made and answered.
TEST_F(KernelBoard, MessageRefusedAfterTheStartIsReturnedAndTheProcessGoesOn) {
    const struct {
        const char* name;
        void (*send)();
    } sends[] = {
        {"batch",
         [] {
             DEV_SPI_WriteByte(0x2C);
             DEV_Delay_ms(1);
         }},
        {"block",
         [] {
             const uint8_t bytes[3] = {1, 2, 3};
             DEV_SPI_Write_nByte(bytes, 3);
         }},
    };
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.messageError = EIO;
    for (const auto& send : sends) {
        SCOPED_TRACE(send.name);
        install(layout);
        ASSERT_EQ(testsupport::startDevice(), 0) << "the start sends no message";
        EXPECT_EQ(DEV_LastError(), nullptr);
        send.send();
        const lcdboard::BoardError* error = DEV_LastError();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), EIO);
        EXPECT_STREQ(error->message(),
                     "sending to the panel on /dev/spidev0.0 failed: Input/output error");
        DEV_ClearError();
        EXPECT_EQ(DEV_Digital_Read(PIN_KEY1), 1) << "the board still answers";
        EXPECT_EQ(DEV_LastError(), nullptr);
    }
}

// The board's nodes taken away from the program (its request and spidev closed under it, as a
// driver unbound would leave them) make the calls fail with their error; they return, and the
// process goes on.
TEST_F(KernelBoard, NodesTakenAwayAreErrorsOfTheCalls) {
    bringUp();
    kerneldoor::install(kerneldoor::pi4Layout());  // closes the descriptors the backend holds
    DEV_SPI_WriteByte(0x00);
    DEV_Delay_ms(0);
    ASSERT_NE(DEV_LastError(), nullptr);
    EXPECT_THAT(DEV_LastError()->message(), HasSubstr("sending to the panel on /dev/spidev0.0"));
    DEV_ClearError();
    (void)DEV_Digital_Read(PIN_KEY1);
    ASSERT_NE(DEV_LastError(), nullptr);
    EXPECT_THAT(DEV_LastError()->message(), HasSubstr("reading a line on /dev/gpiochip0"));
}

// A line made an output and then an input again is an input in the kernel and on the machine.
TEST_F(KernelBoard, OutputSetBackToAnInputIsAnInputAgain) {
    bringUp();
    DEV_GPIO_Mode(PIN_JOY_UP, 1);
    DEV_Digital_Write(PIN_JOY_UP, 0);
    ASSERT_TRUE(kerneldoor::line(0, PIN_JOY_UP).output);
    ASSERT_EQ(DEV_Digital_Read(PIN_JOY_UP), 0);
    kerneldoor::clearCalls();
    DEV_GPIO_Mode(PIN_JOY_UP, 0);
    EXPECT_EQ(callsOf(CallKind::LineConfig).size(), 1u);
    EXPECT_FALSE(kerneldoor::line(0, PIN_JOY_UP).output);
    EXPECT_EQ(DEV_Digital_Read(PIN_JOY_UP), 1) << "the key's pull-up, not the latch";
}

// A line the board does not use is not requested: writes and directions change nothing and are
// an error of the call, which names the line; nothing is printed. SPI0's lines are the driver's:
// no error.
TEST_F(KernelBoard, LineNotOfTheBoardIsAnErrorAndUntouched) {
    bringUp();
    ::testing::internal::CaptureStderr();
    DEV_Digital_Write(PIN_PANEL_CS, 0);
    EXPECT_EQ(DEV_LastError(), nullptr);
    DEV_Digital_Write(4, 1);
    DEV_GPIO_Mode(4, 1);
    EXPECT_EQ(DEV_Digital_Read(4), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(DEV_LastError(), nullptr);
    EXPECT_EQ(DEV_LastError()->code(), EINVAL);
    EXPECT_STREQ(DEV_LastError()->message(),
                 "GPIO 4 is not a line of the board; the kernel backend leaves it alone");
    EXPECT_TRUE(kerneldoor::calls().empty());
}

// The backlight switched alone touches no other panel line: reset and data/command are never
// made outputs, so the panel keeps its picture.
TEST_F(KernelBoard, BacklightAloneLeavesThePanelsLinesAlone) {
    bringUp();
    LCD_Clear(0xF800);
    lcdboard::closeBoard();
    kerneldoor::clearCalls();
    ASSERT_FALSE(lcdboard::openBoard(lcdboard::BoardChoice::Kernel));
    DEV_Digital_Write(PIN_BACKLIGHT, 0);
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
    EXPECT_FALSE(kerneldoor::line(0, PIN_PANEL_RESET).output);
    EXPECT_FALSE(kerneldoor::line(0, PIN_PANEL_DC).output);
    EXPECT_EQ(callsOf(CallKind::LineConfig).size(), 0u);
    EXPECT_EQ(callsOf(CallKind::LineSet).size(), 2u) << "the backlight's two levels";
    lcdboard::closeBoard();
    EXPECT_EQ(boardsim::glass().at(64, 64), (boardsim::Rgb888{255, 0, 0}));
}

// The program's start pulses the panel's reset once, the bring-up's own 100 ms: the line is
// requested at the level first written, not at a latch of 0.
TEST_F(KernelBoard, TheStartPulsesResetOnce) {
    struct Pulses : boardsim::PanelListener {
        void onCommand(uint64_t, uint8_t, std::span<const uint8_t>, uint32_t) override {}
        void onResetPulse(uint64_t /*ns*/) override { ++count; }
        void onNote(uint64_t, std::string_view) override {}
        unsigned count = 0;
    } pulses;
    install(kerneldoor::pi4Layout());
    boardsim::panel().addListener(&pulses);
    ASSERT_EQ(testsupport::startDevice(), 0);
    EXPECT_FALSE(kerneldoor::line(0, PIN_PANEL_RESET).output) << "untouched by the start";
    LCD_Init(SCAN_DIR_DFT);
    boardsim::panel().removeListener(&pulses);
    EXPECT_EQ(pulses.count, 1u);
}

// When the program ends the kernel frees its lines; the pin controller makes an output an input
// again, which falls to its pull. The panel's outputs carry a pull-up: the backlight stays lit,
// the panel out of reset, the glass as drawn.
TEST_F(KernelBoard, ThePictureStaysAfterTheProgramEnds) {
    bringUp();
    LCD_Clear(0x001F);
    DEV_Delay_ms(0);
    lcdboard::closeBoard();
    EXPECT_EQ(kerneldoor::line(0, PIN_PANEL_RESET).consumer, "");
    EXPECT_FALSE(kerneldoor::line(0, PIN_PANEL_RESET).output) << "an input once free";
    EXPECT_TRUE(boardsim::theMachine().readLine(PIN_PANEL_RESET));
    EXPECT_TRUE(boardsim::theMachine().readLine(PIN_BACKLIGHT));
    EXPECT_TRUE(boardsim::backlightOn());
    EXPECT_EQ(boardsim::glass().at(64, 64), (boardsim::Rgb888{0, 0, 255}));
}

// The kernel door's own model of a freed line: without a bias, GPIO 24 and 27 fall to the SoC's
// pull-down, and the panel goes dark and into reset; GPIO 8 and below would sit high.
TEST_F(KernelBoard, AFreedLineWithoutBiasFallsToItsPullAtBoot) {
    bringUp();
    lcdboard::closeBoard();
    const int chip = ::open("/dev/gpiochip0", O_RDWR);
    ASSERT_GE(chip, 0);
    gpio_v2_line_request request{};
    request.offsets[0] = PIN_PANEL_RESET;
    request.offsets[1] = PIN_BACKLIGHT;
    request.num_lines = 2;
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.config.num_attrs = 1;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[0].attr.values = 0b11;
    request.config.attrs[0].mask = 0b11;
    ASSERT_EQ(::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request), 0);
    EXPECT_TRUE(boardsim::theMachine().readLine(PIN_PANEL_RESET));
    ::close(request.fd);
    ::close(chip);
    EXPECT_FALSE(boardsim::theMachine().readLine(PIN_PANEL_RESET));
    EXPECT_FALSE(boardsim::theMachine().readLine(PIN_BACKLIGHT));
    EXPECT_FALSE(boardsim::backlightOn());
}

// Each close gives back every descriptor, spidev's included, and the board starts again.
TEST_F(KernelBoard, EachCloseClosesEveryNode) {
    install(kerneldoor::pi4Layout());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(testsupport::startDevice(), 0);
        DEV_SPI_WriteByte(0x00);
        kerneldoor::clearCalls();
        DEV_ModuleExit();
        EXPECT_EQ(kerneldoor::openDescriptors(), 0u);
        EXPECT_EQ(messageLengths(), std::vector<uint32_t>{1});
        EXPECT_EQ(callsOf(CallKind::Close).size(), 3u) << "spidev, the line request, the chip";
    }
}

// The kernel's side of spidev: a message over bufsiz is refused whole.
TEST_F(KernelBoard, DriverRefusesAMessageOverItsBufferSize) {
    install(kerneldoor::pi4Layout());
    const int fd = ::open("/dev/spidev0.0", O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(4097);
    spi_ioc_transfer frame{};
    frame.tx_buf = reinterpret_cast<uintptr_t>(bytes.data());
    frame.len = 4097;
    EXPECT_EQ(::ioctl(fd, SPI_IOC_MESSAGE(1), &frame), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    frame.len = 4096;
    EXPECT_EQ(::ioctl(fd, SPI_IOC_MESSAGE(1), &frame), 4096);
    ::close(fd);
}

}  // namespace
