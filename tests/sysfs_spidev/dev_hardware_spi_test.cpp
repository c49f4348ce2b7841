// SPDX-License-Identifier: MIT
// The spidev module against a stand-in for a spidev node that records every request.
#include "dev_hardware_SPI.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "process_probes.h"
#include "spidev_standin.h"

namespace {

using Request = SpidevStandIn::Request;
using Requests = std::vector<Request>;
using Bytes = std::vector<uint8_t>;

// The request numbers as the Linux spidev interface defines them.
constexpr uint32_t kWrMode = 0x40016b01;
constexpr uint32_t kWrBits = 0x40016b03;
constexpr uint32_t kRdBits = 0x80016b03;
constexpr uint32_t kWrSpeed = 0x40046b04;
constexpr uint32_t kRdSpeed = 0x80046b04;
constexpr uint32_t kMessage = 0x40206b00;

// The value's bytes in this machine's order, as they lie in memory when a request passes a pointer
// to the number.
Bytes Word(uint32_t value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Builds an expected request. The error is part of it, so a refused write is distinguished from an
// accepted one with the same byte.
Request WrMode(uint8_t flags, int error = 0) {
    return {kWrMode, {flags}, {}, error};
}
Request WrBits(uint8_t bits) {
    return {kWrBits, {bits}, {}, 0};
}
// For a read request the argument holds what the driver answered, not what the caller passed in.
Request RdBits(uint8_t answer) {
    return {kRdBits, {answer}, {}, 0};
}
Request WrSpeed(uint32_t hz, int error = 0) {
    return {kWrSpeed, Word(hz), {}, error};
}
Request RdSpeed(uint32_t answer) {
    return {kRdSpeed, Word(answer), {}, 0};
}

// The mode bytes among the requests, in order.
Bytes ModeBytes(const Requests& requests) {
    Bytes bytes;
    for (const Request& request : requests) {
        if (request.number == kWrMode) {
            bytes.push_back(request.argument.at(0));
        }
    }
    return bytes;
}

// Copies at most the bytes recorded, so a short argument fails the size check without being read
// past its end; the rest of the record stays zero.
spi_ioc_transfer RecordOf(const Request& request) {
    spi_ioc_transfer record{};
    EXPECT_EQ(request.number, kMessage);
    EXPECT_EQ(request.argument.size(), sizeof record);
    std::memcpy(&record, request.argument.data(), std::min(sizeof record, request.argument.size()));
    return record;
}

// The transfer record stores buffer addresses as 64-bit integers whatever the pointer width.
uint64_t Address(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

class SpidevTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string failure = spi_.Mount();
        if (!failure.empty()) {
            GTEST_SKIP() << "needs a private mount namespace and FUSE: " << failure;
        }
        node_ = spi_.NodePath().c_str();
        hardware_SPI = {};  // as at program start
        tr = {};
        descriptorsBefore_ = OpenDescriptors();
    }

    void TearDown() override {
        // TearDown runs even after a skip in SetUp, when neither the node path nor the descriptor
        // set was filled in.
        if (IsSkipped()) {
            return;
        }
        DEV_HARDWARE_SPI_end();
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore_) << "a descriptor was left open";
        // Without a server the opening below could fail, and a failed opening ends the whole
        // process with status 1, taking the remaining tests with it.
        if (!spi_.Serving()) {
            ADD_FAILURE() << "the stand-in's server ended during the test";
            return;
        }
        // The next test in this process starts from the word size of program start again.
        spi_.ClearFaults();
        // The module remembers the driver's word size outside the globals that SetUp clears, so an
        // opening that reads back 8 is what restores it.
        spi_.AnswerBitsPerWord(8);
        DEV_HARDWARE_SPI_begin(node_);
        DEV_HARDWARE_SPI_end();
    }

    // Opens the node with mode 0 at 1 MHz and forgets the requests that took.
    void OpenPlain() {
        // beginSet is used because begin also asks for least-significant-bit-first, which would
        // leave 0x08 in the flags.
        DEV_HARDWARE_SPI_beginSet(node_, SPIDEV_MODE_0, 1000000);
        ASSERT_EQ(hardware_SPI.modeFlags, 0);
        spi_.ClearRequests();
    }

    SpidevStandIn spi_;
    const char* node_ = nullptr;
    std::set<int> descriptorsBefore_;
};

TEST_F(SpidevTest, BeginOpensReadWriteAndSetsTheDefaults) {
    DEV_HARDWARE_SPI_begin(node_);
    EXPECT_EQ(spi_.OpenFlags(), std::vector<int>{O_RDWR});
    // The order matters here: word size written and read back, two mode writes that leave the
    // flags at 0x00, the bit order adding 0x08, then the rate written and read back.
    EXPECT_EQ(spi_.Requests(), (Requests{WrBits(8), RdBits(8), WrMode(0x00), WrMode(0x00),
                                         WrMode(0x08), WrSpeed(20000000), RdSpeed(20000000)}));
    // F_GETFD succeeds only on an open descriptor, so this shows that the stored number is in use.
    EXPECT_NE(fcntl(hardware_SPI.deviceFd, F_GETFD), -1);
    EXPECT_EQ(hardware_SPI.modeFlags, SPI_LSB_FIRST);
    EXPECT_EQ(hardware_SPI.speedHz, 20000000u);
    EXPECT_EQ(hardware_SPI.dataIntervalUs, 0);
    EXPECT_EQ(tr.speed_hz, 20000000u);
    EXPECT_EQ(tr.bits_per_word, 8);
    EXPECT_EQ(tr.delay_usecs, 0);
}

TEST_F(SpidevTest, BeginSetSendsTheGivenModeAndRateAndNoBitOrder) {
    const struct {
        SpidevClockMode mode;
        uint32_t hz;
    } cases[] = {{SPIDEV_MODE_3, 1000000}, {SPIDEV_MODE_1, 32000000}, {SPIDEV_MODE_2, 500000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        spi_.ClearRequests();
        // 5 is neither the default nor the driver's answer, so any write to this field would show.
        tr.bits_per_word = 5;  // beginSet leaves it alone
        const auto mode = static_cast<uint8_t>(c.mode);
        DEV_HARDWARE_SPI_beginSet(node_, c.mode, c.hz);
        EXPECT_EQ(spi_.OpenFlags(), std::vector<int>{O_RDWR});
        // One mode write fewer than after begin, as no bit order is sent: mode 3 gives 0x03 twice
        // and then goes straight to the rate.
        EXPECT_EQ(spi_.Requests(), (Requests{WrBits(8), RdBits(8), WrMode(mode), WrMode(mode),
                                             WrSpeed(c.hz), RdSpeed(c.hz)}));
        EXPECT_EQ(hardware_SPI.modeFlags, mode);
        EXPECT_EQ(hardware_SPI.speedHz, c.hz);
        EXPECT_EQ(tr.bits_per_word, 5);
        DEV_HARDWARE_SPI_end();
    }
}

TEST_F(SpidevTest, TheDriversWordSizeIsKeptAndAskedForAtTheNextOpening) {
    spi_.AnswerBitsPerWord(16);
    DEV_HARDWARE_SPI_begin(node_);
    EXPECT_EQ(tr.bits_per_word, 16);
    DEV_HARDWARE_SPI_end();
    // With the fixed answer gone, the read-back is expected to give the size just written. The 16
    // in the next opening can therefore come only from what the module kept.
    spi_.AnswerBitsPerWord(0);
    spi_.ClearRequests();
    DEV_HARDWARE_SPI_beginSet(node_, SPIDEV_MODE_0, 1000000);
    const Requests requests = spi_.Requests();
    // Stops the test before the two indexed reads below if fewer requests arrived.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], WrBits(16));
    EXPECT_EQ(requests[1], RdBits(16));
}

TEST_F(SpidevTest, SettersSendTheLowByteOfTheUpdatedModeFlags) {
    // Each row starts from flags 0 and its steps build on each other. In "ChipSelect 1, 3" the
    // first call sets 0x04 and the second adds 0x40, giving 0x44; a following 0 clears both bits.
    // Values without a meaning, such as ChipSelect 7, leave the flags alone but still cause a
    // write, while CSEN treats 2 like 0.
    const struct {
        const char* calls;
        // The calls are only stored here; they run in the loop below, once the node is open for
        // their row.
        std::vector<std::function<int()>> steps;
        // One byte for each step, including steps that change nothing.
        Bytes sent;
        // Wider than the byte that is sent: Mode 0x104 sends 0x04. The later Mode 1 drops bit
        // 0x100 but keeps 0x04, so the row ends at 0x05.
        uint16_t flags;  // afterwards
    } cases[] = {
        {"ChipSelect 1, 3",
         {[] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_NONE); }},
         {0x04, 0x44},
         0x44},
        {"ChipSelect 1, 3, 0",
         {[] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_NONE); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_LOW); }},
         {0x04, 0x44, 0x00},
         0x00},
        {"ChipSelect 1, 2, 7",
         {[] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SpidevCsMode{2}); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SpidevCsMode{7}); }},
         {0x04, 0x04, 0x04},
         0x04},
        {"CSEN 1, 0, 1, 2",
         {[] { return DEV_HARDWARE_SPI_CSEN(1); }, [] { return DEV_HARDWARE_SPI_CSEN(0); },
          [] { return DEV_HARDWARE_SPI_CSEN(1); }, [] { return DEV_HARDWARE_SPI_CSEN(2); }},
         {0x40, 0x00, 0x40, 0x00},
         0x00},
        {"ChipSelect 1, Mode 1",
         {[] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH); },
          [] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_1); }},
         {0x04, 0x05},
         0x05},
        {"Mode 3, 2, 0",
         {[] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_3); },
          [] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_2); },
          [] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_0); }},
         {0x03, 0x02, 0x00},
         0x00},
        // Mode ORs all 16 bits of its argument in; the next Mode clears the high byte again.
        {"Mode 0x104, ChipSelect 2, Mode 1",
         {[] { return DEV_HARDWARE_SPI_Mode(SpidevClockMode{0x104}); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SpidevCsMode{2}); },
          [] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_1); }},
         {0x04, 0x04, 0x05},
         0x05},
        {"SetBitOrder 0, 5, 1",
         {[] { return DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_LSB_FIRST); },
          [] { return DEV_HARDWARE_SPI_SetBitOrder(SpidevBitOrder{5}); },
          [] { return DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_MSB_FIRST); }},
         {0x08, 0x08, 0x00},
         0x00},
        {"SetBusMode 0, 7, 1",
         {[] { return DEV_HARDWARE_SPI_SetBusMode(SPIDEV_3WIRE); },
          [] { return DEV_HARDWARE_SPI_SetBusMode(SpidevBusMode{7}); },
          [] { return DEV_HARDWARE_SPI_SetBusMode(SPIDEV_4WIRE); }},
         {0x10, 0x10, 0x00},
         0x00},
        {"every flag at once",
         {[] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_3); },
          [] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH); },
          [] { return DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_LSB_FIRST); },
          [] { return DEV_HARDWARE_SPI_SetBusMode(SPIDEV_3WIRE); },
          [] { return DEV_HARDWARE_SPI_CSEN(1); }},
         {0x03, 0x07, 0x0F, 0x1F, 0x5F},
         0x5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        OpenPlain();
        for (const auto& step : c.steps) {
            EXPECT_EQ(step(), 1);
        }
        EXPECT_EQ(ModeBytes(spi_.Requests()), c.sent);
        // ModeBytes filters out other requests, so the total count is what catches an unexpected
        // one.
        EXPECT_EQ(spi_.Requests().size(), c.sent.size()) << "only mode writes";
        EXPECT_EQ(hardware_SPI.modeFlags, c.flags);
        DEV_HARDWARE_SPI_end();
    }
}

TEST_F(SpidevTest, ARefusedModeWriteLeavesTheFlagsAsTheDeviceHasThem) {
    const struct {
        const char* call;
        std::function<int()> setter;
        // The byte the setter tries to write, worked out from starting flags of 0x04: Mode 3 gives
        // 0x04 | 0x03 = 0x07, and ChipSelect 0 clears the bit to give 0x00.
        uint8_t sent;
    } setters[] = {
        {"Mode 3", [] { return DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_3); }, 0x07},
        {"CSEN 1", [] { return DEV_HARDWARE_SPI_CSEN(1); }, 0x44},
        {"ChipSelect 0", [] { return DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_LOW); }, 0x00},
        {"SetBitOrder 0", [] { return DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_LSB_FIRST); }, 0x0C},
        {"SetBusMode 0", [] { return DEV_HARDWARE_SPI_SetBusMode(SPIDEV_3WIRE); }, 0x14},
    };
    for (const auto& c : setters) {
        SCOPED_TRACE(c.call);
        OpenPlain();
        // Starting from a set flag lets the rows show both a bit being added and a bit being
        // cleared before the write is refused.
        ASSERT_EQ(DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH), 1);
        spi_.ClearRequests();
        spi_.FailRequest(kWrMode, EIO);
        EXPECT_EQ(c.setter(), -1);
        EXPECT_EQ(spi_.Requests(), Requests{WrMode(c.sent, EIO)});
        // The flags must go back to 0x04. If the refused bits stayed, every later mode write would
        // send them again.
        EXPECT_EQ(hardware_SPI.modeFlags, SPI_CS_HIGH);
        // Lifts the fault, as the next round's opening needs its mode writes to succeed.
        spi_.FailRequest(kWrMode, 0);
        DEV_HARDWARE_SPI_end();
    }
}

// A Raspberry Pi's controller refuses least-significant-bit-first, which begin asks for.
TEST_F(SpidevTest, AfterARefusedBitOrderLaterModeWritesDoNotRepeatIt) {
    // Only writes containing this flag are refused, so the other mode writes of begin still go
    // through and the opening carries on to the rate.
    spi_.RejectModeFlags(SPI_LSB_FIRST);
    DEV_HARDWARE_SPI_begin(node_);
    EXPECT_EQ(spi_.Requests(),
              (Requests{WrBits(8), RdBits(8), WrMode(0x00), WrMode(0x00), WrMode(0x08, EINVAL),
                        WrSpeed(20000000), RdSpeed(20000000)}));
    EXPECT_EQ(hardware_SPI.modeFlags, 0x00);
    spi_.ClearRequests();
    EXPECT_EQ(DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH), 1);
    // 0x04 and not 0x0C: a remembered 0x08 would make the device refuse this unrelated change as
    // well.
    EXPECT_EQ(spi_.Requests(), Requests{WrMode(0x04)});
}

TEST_F(SpidevTest, TheRateThatCountsIsTheOneTheDriverConfirms) {
    // Differs from the 20000000 that begin asks for, so the checks can tell the confirmed rate
    // from the requested one.
    spi_.ConfirmSpeed(15600000);
    DEV_HARDWARE_SPI_begin(node_);
    EXPECT_EQ(hardware_SPI.speedHz, 15600000u);
    EXPECT_EQ(tr.speed_hz, 15600000u);

    spi_.ClearRequests();
    spi_.ConfirmSpeed(7800000);
    EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(8000000), 1);
    // The write carries the requested 8000000 and the read-back brings 7800000; both globals must
    // take the second.
    EXPECT_EQ(spi_.Requests(), (Requests{WrSpeed(8000000), RdSpeed(7800000)}));
    EXPECT_EQ(hardware_SPI.speedHz, 7800000u);
    EXPECT_EQ(tr.speed_hz, 7800000u);
}

TEST_F(SpidevTest, AFailingSpeedRequestKeepsTheRateAsItWas) {
    const struct {
        uint32_t failing;
        // After a failed write no read-back follows. In the second row the write is accepted and
        // the read-back fails with an empty argument, yet the stored rate must still not move.
        Requests issued;
    } cases[] = {
        {kWrSpeed, {WrSpeed(1000000, EINVAL)}},
        {kRdSpeed, {WrSpeed(1000000), Request{kRdSpeed, {}, {}, EINVAL}}},
    };
    // Opened once for both rows, so the rate from begin has to survive the first failure and then
    // the second.
    DEV_HARDWARE_SPI_begin(node_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing == kWrSpeed ? "write fails" : "read-back fails");
        spi_.ClearRequests();
        spi_.FailRequest(c.failing, EINVAL);
        EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(1000000), -1);
        EXPECT_EQ(spi_.Requests(), c.issued);
        EXPECT_EQ(hardware_SPI.speedHz, 20000000u);
        EXPECT_EQ(tr.speed_hz, 20000000u);
        // Clears this fault so that the next row meets only its own.
        spi_.FailRequest(c.failing, 0);
    }
}

TEST_F(SpidevTest, TransferIsFullDuplexInPlace) {
    spi_.ConfirmSpeed(9000000);
    DEV_HARDWARE_SPI_begin(node_);
    DEV_HARDWARE_SPI_SetDataInterval(250);
    EXPECT_EQ(hardware_SPI.dataIntervalUs, 250);
    spi_.AnswerInverted(true);
    spi_.ClearRequests();
    uint8_t buffer[] = {0x00, 0x5A, 0xFF, 0x12, 0x80};
    EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(buffer, sizeof buffer), 1);
    EXPECT_THAT(buffer, testing::ElementsAre(0xFF, 0xA5, 0x00, 0xED, 0x7F));

    const Requests requests = spi_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The bytes as they went out; the buffer itself already holds the answer by now.
    EXPECT_EQ(requests[0].sent, (Bytes{0x00, 0x5A, 0xFF, 0x12, 0x80}));
    // Zeroed first, so the comparison of whole records also requires the fields not set below to
    // be zero.
    spi_ioc_transfer expected{};
    expected.tx_buf = Address(buffer);
    // Sending and receiving use the same address, which is what makes the transfer replace the
    // caller's bytes.
    expected.rx_buf = Address(buffer);
    expected.len = sizeof buffer;
    expected.speed_hz = 9000000;
    expected.delay_usecs = 250;
    expected.bits_per_word = 8;
    const spi_ioc_transfer record = RecordOf(requests[0]);
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << "the whole transfer record";
}

TEST_F(SpidevTest, TransferOfNoBytesFails) {
    DEV_HARDWARE_SPI_begin(node_);
    spi_.ClearRequests();
    uint8_t buffer[] = {0x42};
    // The request still goes out with length 0, and the result is a failure rather than an empty
    // success.
    EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(buffer, 0), -1);
    EXPECT_EQ(buffer[0], 0x42);
    const Requests requests = spi_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RecordOf(requests[0]).len, 0u);
}

TEST_F(SpidevTest, TransferByteSendsOneByteAndReturnsTheOneReceived) {
    DEV_HARDWARE_SPI_begin(node_);
    spi_.AnswerInverted(true);
    spi_.ClearRequests();
    // The inverted answer, 0x3C to 0xC3, proves that the received byte is returned. The second
    // call gets its own byte back unchanged, so the module cannot be doing the flipping.
    EXPECT_EQ(DEV_HARDWARE_SPI_TransferByte(0x3C), 0xC3);
    spi_.AnswerInverted(false);
    EXPECT_EQ(DEV_HARDWARE_SPI_TransferByte(0x3C), 0x3C);
    const Requests requests = spi_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Request& request : requests) {
        EXPECT_EQ(request.sent, Bytes{0x3C});
        const spi_ioc_transfer record = RecordOf(request);
        EXPECT_EQ(record.len, 1u);
        // The caller passes a value and not a buffer, so the byte sent and the byte received have
        // places of their own.
        EXPECT_NE(record.tx_buf, record.rx_buf);
        EXPECT_EQ(record.speed_hz, 20000000u);
        EXPECT_EQ(record.bits_per_word, 8);
    }
}

TEST_F(SpidevTest, AFailingTransferReportsFailureAndReceivesNothing) {
    DEV_HARDWARE_SPI_begin(node_);
    spi_.FailRequest(kMessage, EIO);
    uint8_t buffer[] = {0x11, 0x22};
    EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(buffer, sizeof buffer), -1);
    EXPECT_THAT(buffer, testing::ElementsAre(0x11, 0x22));
    // A failed single-byte transfer gives 0, which a caller cannot tell from a received 0.
    EXPECT_EQ(DEV_HARDWARE_SPI_TransferByte(0x3C), 0);
    EXPECT_EQ(spi_.Requests().back().error, EIO);
}

// Every setter and transfer, with the result it gives when no node is open.
void ExpectNothingWithoutAnOpenNode() {
    uint8_t buffer[] = {0x11, 0x22};
    EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(1000000), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_3), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_CSEN(1), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_ChipSelect(SPIDEV_CS_ACTIVE_HIGH), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_SetBitOrder(SPIDEV_MSB_FIRST), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_SetBusMode(SPIDEV_3WIRE), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(buffer, sizeof buffer), -1);
    EXPECT_EQ(DEV_HARDWARE_SPI_TransferByte(0x3C), 0);
    EXPECT_THAT(buffer, testing::ElementsAre(0x11, 0x22));
    DEV_HARDWARE_SPI_end();
}

TEST_F(SpidevTest, AfterEndNothingReachesTheOldDescriptor) {
    DEV_HARDWARE_SPI_begin(node_);
    DEV_HARDWARE_SPI_SetDataInterval(7);
    // A copy to compare against after the end: closing clears the mode flags but leaves the rate,
    // the interval and the transfer settings.
    const spi_ioc_transfer before = tr;
    DEV_HARDWARE_SPI_end();
    EXPECT_EQ(hardware_SPI.modeFlags, 0);
    EXPECT_EQ(hardware_SPI.speedHz, 20000000u);
    EXPECT_EQ(hardware_SPI.dataIntervalUs, 7);
    EXPECT_EQ(std::memcmp(&tr, &before, sizeof tr), 0);

    // The descriptor number is reused for another open node: none of it may go there.
    const int reused = open(node_, O_RDWR);
    ASSERT_EQ(dup2(reused, hardware_SPI.deviceFd), hardware_SPI.deviceFd);
    // When open already returned that number, dup2 changed nothing and closing it here would undo
    // the setup.
    if (reused != hardware_SPI.deviceFd) {
        close(reused);
    }
    spi_.ClearRequests();
    ExpectNothingWithoutAnOpenNode();
    EXPECT_EQ(spi_.Requests(), Requests{});
    EXPECT_NE(fcntl(hardware_SPI.deviceFd, F_GETFD), -1)
        << "end closed a descriptor it no longer owns";
    EXPECT_EQ(hardware_SPI.modeFlags, 0);
    // The module no longer owns this number, so the test closes it; otherwise TearDown would
    // report it as left open.
    close(hardware_SPI.deviceFd);
}

// Before the first opening the record is all zero, descriptor 0 included, and that descriptor
// is usually standard input; it runs in a fresh process, where nothing has been opened yet.
TEST_F(SpidevTest, BeforeTheFirstOpeningDescriptorZeroIsLeftAlone) {
    // This style starts the test program anew for the child instead of only forking, so openings
    // by earlier tests cannot have touched the module's globals.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 whatever happens and puts its verdict on stderr, because expectations
    // that fail inside it are not counted by the parent. Only the exact text "untouched" passes.
    EXPECT_EXIT(
        {
            const int node = open(node_, O_RDWR);
            dup2(node, 0);
            close(node);
            spi_.ClearRequests();
            ExpectNothingWithoutAnOpenNode();
            const bool untouched = spi_.Requests().empty() && fcntl(0, F_GETFD) != -1;
            std::string report = testing::Test::HasFailure() ? "wrong results; " : "";
            report += untouched ? "untouched" : "descriptor 0 was used";
            std::fputs(report.c_str(), stderr);
            spi_.Unmount();  // no destructor runs after _Exit
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::StrEq("untouched"));
}

TEST_F(SpidevTest, AFailingCloseIsReportedAndTheProgramGoesOn) {
    DEV_HARDWARE_SPI_begin(node_);
    spi_.FailClose(EIO);
    StderrCapture capture;
    DEV_HARDWARE_SPI_end();
    // The message ends in a newline of its own, so the system's error text starts on the next line
    // after a colon.
    EXPECT_EQ(capture.Text(), "Failed to close SPI device.\n: Input/output error\n");
    // Even after a failed close the descriptor counts as given up, so later calls fail instead of
    // using it.
    EXPECT_EQ(DEV_HARDWARE_SPI_Mode(SPIDEV_MODE_0), -1) << "the node counts as closed";
}

TEST(SpidevOpeningFailure, ANodeThatCannotBeOpenedEndsTheProcessWithStatus1) {
    if (!ChildProcessesWork()) {
        GTEST_SKIP() << "the exit is watched from a child process, and none runs here";
    }
    const char* missing = "/nonexistent/spidev0.0";
    const auto message =
        testing::StrEq("Failed to open SPI device.\n: No such file or directory\n");
    // The exit happens in a child process, so the test program survives both calls and can check
    // status and message.
    EXPECT_EXIT(DEV_HARDWARE_SPI_begin(missing), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(DEV_HARDWARE_SPI_beginSet(missing, SPIDEV_MODE_3, 1000000),
                testing::ExitedWithCode(1), message);
}

}  // namespace
