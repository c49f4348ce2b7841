// The kernel door itself, called as a program calls the kernel: what its spidev node and GPIO
// chip refuse, as the kernel's drivers do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "board.h"
#include "case_name.h"
#include "kernel_door.h"
#include "kernelboard.h"
#include "panel_bring_up.h"

namespace {

// A fresh machine behind a fresh kernel of the given layout, the backend closed.
void installFresh(const kerneldoor::Layout& layout = kerneldoor::pi4Layout()) {
    bcm2835_close();
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(layout);
}

// The result of an ioctl: what it returned, or -errno.
int outcome(int returned) {
    return returned < 0 ? -errno : returned;
}

struct Transfer {
    uint32_t length;
    bool transmit;
    bool receive;
    uint8_t bitsPerWord = 8;
};

struct MessageCase {
    const char* name;
    unsigned bufsiz;
    unsigned alignment;
    std::vector<Transfer> transfers;
    int result;  // bytes, or -errno
};

class SpidevMessage : public ::testing::TestWithParam<MessageCase> {};

// Each transfer takes its length rounded up to the alignment in each way it uses; a message
// over the buffer size in either way is refused whole.
TEST_P(SpidevMessage, FitsTheBufferAsTheDriverCountsIt) {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    layout.bufsiz = GetParam().bufsiz;
    layout.lengthAlignment = GetParam().alignment;
    installFresh(layout);
    const int fd = ::open("/dev/spidev0.0", O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<spi_ioc_transfer> frames;
    std::vector<std::vector<uint8_t>> buffers;
    for (const Transfer& transfer : GetParam().transfers) {
        std::vector<uint8_t>& bytes = buffers.emplace_back(transfer.length, 0x5A);
        spi_ioc_transfer& frame = frames.emplace_back();
        frame.tx_buf = transfer.transmit ? reinterpret_cast<uintptr_t>(bytes.data()) : 0;
        frame.rx_buf = transfer.receive ? reinterpret_cast<uintptr_t>(bytes.data()) : 0;
        frame.len = transfer.length;
        frame.bits_per_word = transfer.bitsPerWord;
    }
    const std::size_t bytes = frames.size() * sizeof(spi_ioc_transfer);
    const unsigned long request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, bytes);
    EXPECT_EQ(outcome(::ioctl(fd, request, frames.data())), GetParam().result);
    const bool sent = GetParam().result > 0;
    EXPECT_EQ(boardsim::statistics().bytesSent, sent ? uint64_t(GetParam().result) : 0u)
        << "a refused message sends nothing";
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Room, SpidevMessage,
    ::testing::Values(
        MessageCase{"WholeBuffer", 4096, 128, {{4096, true, false}}, 4096},
        MessageCase{"OneOver", 4096, 128, {{4097, true, false}}, -EMSGSIZE},
        MessageCase{"RoundedUpOver", 1000, 128, {{1000, true, false}}, -EMSGSIZE},
        MessageCase{"RoundedDownFits", 1000, 128, {{896, true, false}}, 896},
        MessageCase{"SmallerAlignmentFits", 1000, 8, {{1000, true, false}}, 1000},
        MessageCase{"BelowOneAlignment", 100, 128, {{1, true, false}}, -EMSGSIZE},
        MessageCase{
            "EachTransferRounded", 1000, 128, {{500, true, false}, {400, true, false}}, -EMSGSIZE},
        MessageCase{"WaysCountedApart", 1000, 128, {{500, true, false}, {400, false, true}}, 900},
        MessageCase{"BothWaysOfOneTransfer", 4096, 128, {{4096, true, true}}, 4096},
        MessageCase{"WordSize", 4096, 128, {{10, true, false, 16}}, -EINVAL}),
    testsupport::CaseName());

struct SettingCase {
    const char* name;
    unsigned long request;
    uint32_t value;
    int result;
};

class SpidevSetting : public ::testing::TestWithParam<SettingCase> {};

// The SoC's controller takes clock polarity and phase, chip select high and no chip select,
// and 8-bit words only.
TEST_P(SpidevSetting, TakesWhatTheControllerSupports) {
    installFresh();
    const int fd = ::open("/dev/spidev0.0", O_RDWR);
    ASSERT_GE(fd, 0);
    const SettingCase& setting = GetParam();
    uint8_t small = static_cast<uint8_t>(setting.value);
    uint32_t wide = setting.value;
    void* argument = setting.request == SPI_IOC_WR_MAX_SPEED_HZ ? static_cast<void*>(&wide)
                                                                : static_cast<void*>(&small);
    EXPECT_EQ(outcome(::ioctl(fd, setting.request, argument)), setting.result);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SpidevSetting,
    ::testing::Values(SettingCase{"Mode3", SPI_IOC_WR_MODE, SPI_MODE_3, 0},
                      SettingCase{"ChipSelectHigh", SPI_IOC_WR_MODE, SPI_CS_HIGH | SPI_NO_CS, 0},
                      SettingCase{"LsbFirst", SPI_IOC_WR_MODE, SPI_LSB_FIRST, -EINVAL},
                      SettingCase{"ThreeWire", SPI_IOC_WR_MODE, SPI_3WIRE, -EINVAL},
                      SettingCase{"Loop", SPI_IOC_WR_MODE, SPI_LOOP, -EINVAL},
                      SettingCase{"EightBitWords", SPI_IOC_WR_BITS_PER_WORD, 8, 0},
                      SettingCase{"SixteenBitWords", SPI_IOC_WR_BITS_PER_WORD, 16, -EINVAL},
                      SettingCase{"Clock", SPI_IOC_WR_MAX_SPEED_HZ, 1'000'000, 0}),
    testsupport::CaseName());

}  // namespace
