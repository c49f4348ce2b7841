// SPDX-License-Identifier: MIT
// The device layer's calls into the library, and its start-up in each way the library can answer.
#include <functional>
#include <random>
#include <string>

#include "case_name.h"
#include "wire_fixture.h"

namespace {

using wire::events;
using wire::WireTest;

using DeviceLayerTest = WireTest;

// Records the library calls the device layer makes on the simulated board and compares them, in
// order, with lists of short strings. In these, f is a pin's function, w a write, r a read and d a
// data byte on the wire. Start-up is tried with the library working, failing and running without
// root. The later tests start the device first, clear the logs, and then check one action's calls
// and the virtual time it takes.
const std::vector<std::string> kPinSetUp = {
    "f8=1", "f27=1", "f25=1", "f24=1",                                      // outputs
    "f6=0", "f19=0", "f5=0",  "f26=0", "f13=0", "f21=0", "f20=0", "f16=0",  // inputs
    "w8=1", "w24=1",                                                        // deselected, lit
};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    // The first list is taken by value, so appending changes a copy and kPinSetUp stays as it is
    // for the other tests.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(DeviceLayerTest, StartsPinsThenSpiInOrder) {
    std::string out;
    EXPECT_EQ(startDevice(&out), 0);
    EXPECT_EQ(out, "bcm2835 init success !!! \r\n");
    EXPECT_EQ(events(),
              joined(joined({"init 1"}, kPinSetUp),
                     {"spibegin 1", "bitorder 1", "mode 0", "divider 128", "cs 0", "cspol 0,0"}));
}

TEST_F(DeviceLayerTest, LibraryFailureTouchesNoPin) {
    boardsim::Settings failing = boardsim::settings();
    failing.failInit = true;
    boardsim::configure(failing);
    std::string out;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(startDevice(&out), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("boardsim: bcm2835_init: "),
              std::string::npos);
    EXPECT_EQ(out, "bcm2835 init failed  !!! \r\n");
    // The failed init is the whole list: a single pin call after it would fail the test.
    EXPECT_EQ(events(), std::vector<std::string>{"init 0"});
}

TEST_F(DeviceLayerTest, WithoutRootSetsUpPinsButNoSpi) {
    boardsim::Settings user = boardsim::settings();
    user.root = false;
    boardsim::configure(user);
    std::string out;
    EXPECT_EQ(startDevice(&out), 1);
    EXPECT_EQ(
        out, "bcm2835 init success !!! \r\nbcm2835 spi begin failed, run as root (sudo)  !!! \r\n");
    // Without root the library still starts and the pins are set, so the failure shows first at
    // spibegin. None of the SPI settings may follow it.
    EXPECT_EQ(events(), joined(joined({"init 1"}, kPinSetUp), {"spibegin 0"}));
}

TEST_F(DeviceLayerTest, ExitEndsSpiThenClosesAndReturnsTheLinesToInputs) {
    ASSERT_EQ(startDevice(), 0);
    boardsim::clearLogs();
    DEV_ModuleExit();
    // SPI has to end first, because handing back its pins needs the register mapping that close
    // removes.
    EXPECT_EQ(events(), (std::vector<std::string>{"spiend", "close"}));
    EXPECT_EQ(DEV_Digital_Read(8), 0);  // CE0 went back to an input with nothing driving it
}

struct CallCase {
    const char* name;
    std::function<void()> action;
    std::vector<std::string> calls;
    uint64_t clockAdvanceNs;
};

class DeviceCallTest : public WireTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(DeviceCallTest, PassesTheLibraryTheseValues) {
    ASSERT_EQ(startDevice(), 0);
    boardsim::clearLogs();
    // Start-up has already moved the virtual clock, so the time is measured from here.
    const uint64_t before = boardsim::nowNs();
    GetParam().action();
    EXPECT_EQ(events(), GetParam().calls);
    EXPECT_EQ(boardsim::nowNs() - before, GetParam().clockAdvanceNs);
}

constexpr uint64_t kAccess = boardsim::kRegisterAccessNs;

// The rows pin down how arguments are converted. A mode or level of 2 acts like 1, and pin 264
// reaches GPIO 8 because 264 - 256 = 8 is what remains in eight bits. A delay of 1500 ms must
// arrive as one call and take 1,500,000,000 ns.
INSTANTIATE_TEST_SUITE_P(
    Calls, DeviceCallTest,
    ::testing::Values(CallCase{"ModeZeroIsInput", [] { DEV_GPIO_Mode(4, 0); }, {"f4=0"}, kAccess},
                      CallCase{"ModeOneIsOutput", [] { DEV_GPIO_Mode(4, 1); }, {"f4=1"}, kAccess},
                      CallCase{"ModeTwoIsOutput", [] { DEV_GPIO_Mode(4, 2); }, {"f4=1"}, kAccess},
                      CallCase{"WriteTwoIsHigh",
                               [] {
                                   // The pin must be an output before the write, or the read would
                                   // not return the written level. Mode, write and read make the
                                   // three accesses expected below.
                                   DEV_GPIO_Mode(4, 1);
                                   DEV_Digital_Write(4, 2);
                                   EXPECT_EQ(DEV_Digital_Read(4), 1);
                               },
                               {"f4=1", "w4=2", "r4=1"},
                               3 * kAccess},
                      CallCase{
                          "Pin264IsGpio8", [] { DEV_Digital_Write(264, 0); }, {"w8=0"}, kAccess},
                      CallCase{"ReadOfAKeyLineIsItsPullUp",
                               [] { EXPECT_EQ(DEV_Digital_Read(PIN_KEY1), 1); },
                               {"r21=1"},
                               kAccess},
                      CallCase{"DelayZeroTakesNoTime", [] { DEV_Delay_ms(0); }, {"delay 0"}, 0},
                      CallCase{"DelayAboveOneSecondTakesAllOfIt",
                               [] { DEV_Delay_ms(1500); },
                               {"delay 1500"},
                               1'500'000'000}),
    testsupport::CaseName{});

TEST_F(DeviceLayerTest, WriteByteIsOneTransferOfItsWireTime) {
    ASSERT_EQ(startDevice(), 0);
    boardsim::clearLogs();
    const uint64_t before = boardsim::nowNs();
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    DEV_SPI_WriteByte(0xA5);
    EXPECT_EQ(events(), (std::vector<std::string>{"w25=1", "dA5"}));
    // Eight clocks at 250 MHz / 128, and the library's work around the transfer.
    EXPECT_EQ(boardsim::nowNs() - before, kAccess + 4096 + boardsim::kSpiTransferOverheadNs);
}

// Writes longer than the 65,536-byte scratch buffer go out frame by frame; a pseudo-random
// pattern does not repeat within a write, so a frame sent twice or out of place shows.
TEST_F(DeviceLayerTest, WriteNBytesSendsEveryByteInOrder) {
    ASSERT_EQ(startDevice(), 0);
    DEV_Digital_Write(PIN_PANEL_DC, 1);
    // The lengths lie on and around multiples of 4096 and the buffer size: 12289 is 3 x 4096 + 1,
    // 65537 leaves one byte for a second frame, and 70000 leaves 4464.
    for (const std::size_t length :
         {1u, 4095u, 4096u, 4097u, 5000u, 12289u, 32768u, 65536u, 65537u, 70000u}) {
        SCOPED_TRACE("length " + std::to_string(length));
        boardsim::clearLogs();
        // Seeding with the length gives each write its own pattern, the same on every run.
        std::minstd_rand random(static_cast<uint32_t>(length));
        std::vector<uint8_t> buffer(length);
        for (uint8_t& byte : buffer) {
            byte = static_cast<uint8_t>(random() >> 8);
        }
        DEV_SPI_Write_nByte(buffer.data(), static_cast<uint32_t>(buffer.size()));
        const auto& log = boardsim::byteLog();
        // Fatal, because the loop below indexes the log by the buffer's positions.
        ASSERT_EQ(log.size(), buffer.size());
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(log[i].sent, buffer[i]) << "byte " << i;
            // The data/command line was raised once before the loop and must still mark each byte
            // as data, in later frames too.
            ASSERT_TRUE(log[i].reached && log[i].data) << "byte " << i;
        }
    }
}

}  // namespace
