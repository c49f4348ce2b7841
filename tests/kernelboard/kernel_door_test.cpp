// SPDX-License-Identifier: MIT
// The kernel door itself, called as a program calls the kernel: what its spidev node and GPIO
// chip refuse, as the kernel's drivers do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board.h"
#include "board_choice.h"
#include "case_name.h"
#include "kernel_door.h"
#include "key_script.h"
#include "panel_bring_up.h"

namespace {

// A fresh machine behind a fresh kernel of the given layout, the backend closed.
void installFresh(const kerneldoor::Layout& layout = kerneldoor::pi4Layout()) {
    lcdboard::closeBoard();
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

// The header's chip of a fresh Pi 4, open; -1 when it cannot be opened.
int openHeaderChip() {
    installFresh();
    return ::open("/dev/gpiochip0", O_RDWR);
}

constexpr uint64_t kInput = GPIO_V2_LINE_FLAG_INPUT;
constexpr uint64_t kOutput = GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kPullUp = GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
constexpr uint64_t kPullDown = GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;

struct LineRequestCase {
    const char* name;
    std::vector<uint32_t> offsets;
    uint64_t flags;
    int error;  // 0: granted
};

class LineRequest : public ::testing::TestWithParam<LineRequestCase> {};

// The kernel's checks of a line request: the offsets, then each line's flags
// (gpio_v2_line_flags_validate), then whether each line is free.
TEST_P(LineRequest, IsGrantedOnlyAsTheKernelGrantsIt) {
    const int chip = openHeaderChip();
    ASSERT_GE(chip, 0);
    gpio_v2_line_request request{};
    std::copy(GetParam().offsets.begin(), GetParam().offsets.end(), request.offsets);
    request.num_lines = static_cast<uint32_t>(GetParam().offsets.size());
    request.config.flags = GetParam().flags;
    const int result = outcome(::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request));
    EXPECT_EQ(result, -GetParam().error);
    if (result == 0) {
        EXPECT_EQ(kerneldoor::line(0, GetParam().offsets[0]).consumer, "?") << "no name given";
        ::close(request.fd);
    }
    EXPECT_EQ(kerneldoor::line(0, 5).consumer, "") << "closing a request frees its lines";
    ::close(chip);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LineRequest,
    ::testing::Values(LineRequestCase{"AsTheLinesAre", {5, 6}, 0, 0},
                      LineRequestCase{"InputWithPullUp", {5}, kInput | kPullUp, 0},
                      LineRequestCase{"Output", {5}, kOutput, 0},
                      LineRequestCase{"BothDirections", {5}, kInput | kOutput, EINVAL},
                      LineRequestCase{"BiasWithoutDirection", {5}, kPullUp, EINVAL},
                      LineRequestCase{"TwoBiases", {5}, kInput | kPullUp | kPullDown, EINVAL},
                      LineRequestCase{
                          "EdgeOnAnOutput", {5}, kOutput | GPIO_V2_LINE_FLAG_EDGE_RISING, EINVAL},
                      LineRequestCase{"UnknownFlag", {5}, kInput | (uint64_t{1} << 40), EINVAL},
                      LineRequestCase{"NoLines", {}, kInput, EINVAL},
                      LineRequestCase{"PastTheChip", {58}, kInput, EINVAL},
                      LineRequestCase{"RepeatedOffset", {5, 6, 5}, kInput, EBUSY}),
    testsupport::CaseName());

// A request for GPIO 5 and 6 as inputs.
gpio_v2_line_request inputsFiveAndSix() {
    gpio_v2_line_request request{};
    request.offsets[0] = 5;
    request.offsets[1] = 6;
    request.num_lines = 2;
    request.config.flags = kInput;
    return request;
}

// Of several attributes that cover a line, the first of each kind counts; lines no attribute
// covers take the request's own flags.
TEST(LineConfig, FirstAttributeOfEachKindCounts) {
    const int chip = openHeaderChip();
    ASSERT_GE(chip, 0);
    gpio_v2_line_request request = inputsFiveAndSix();
    const auto attribute = [&request](uint32_t id, uint64_t value, uint64_t mask) {
        gpio_v2_line_config_attribute& added = request.config.attrs[request.config.num_attrs++];
        added.attr.id = id;
        added.attr.flags = value;  // the union's flags and values share their place
        added.mask = mask;
    };
    attribute(GPIO_V2_LINE_ATTR_ID_FLAGS, kOutput, 0b01);
    attribute(GPIO_V2_LINE_ATTR_ID_FLAGS, kInput, 0b01);
    attribute(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, 0b01, 0b01);
    attribute(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, 0b00, 0b01);
    ASSERT_EQ(outcome(::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request)), 0);
    EXPECT_TRUE(kerneldoor::line(0, 5).output);
    EXPECT_FALSE(kerneldoor::line(0, 6).output);
    gpio_v2_line_values values{0, 0b01};
    ASSERT_EQ(outcome(::ioctl(request.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values)), 0);
    EXPECT_EQ(values.bits, 0b01u) << "driven high, by the first value given";
    ::close(request.fd);
    ::close(chip);
}

// Values are set on outputs only; a request's lines change direction by a new configuration.
TEST(LineValues, AreRefusedOnInputs) {
    const int chip = openHeaderChip();
    ASSERT_GE(chip, 0);
    gpio_v2_line_request request = inputsFiveAndSix();
    ASSERT_EQ(outcome(::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request)), 0);
    gpio_v2_line_values high{0b11, 0b11};
    EXPECT_EQ(outcome(::ioctl(request.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &high)), -EPERM);
    gpio_v2_line_config config{};
    config.flags = kOutput;
    ASSERT_EQ(outcome(::ioctl(request.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config)), 0);
    EXPECT_EQ(outcome(::ioctl(request.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &high)), 0);
    gpio_v2_line_values none{0, 0};
    EXPECT_EQ(outcome(::ioctl(request.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &none)), -EINVAL);
    ::close(request.fd);
    ::close(chip);
}

// A relative sleep passes in the machine's time to the nanosecond and is recorded as asked; a
// malformed one is refused as the kernel refuses it.
TEST(Sleep, PassesAsLongAsAsked) {
    installFresh();
    const struct {
        timespec request;
        int result;
        uint32_t ms;
        uint32_t ns;
    } sleeps[] = {
        {{0, 1'500'000}, 0, 1, 500'000},    {{0, 999}, 0, 0, 999},   {{2, 5}, 0, 2000, 5},
        {{0, 1'000'000'000}, EINVAL, 0, 0}, {{-1, 0}, EINVAL, 0, 0},
    };
    for (const auto& sleep : sleeps) {
        SCOPED_TRACE(sleep.request.tv_nsec);
        kerneldoor::clearCalls();
        const uint64_t before = boardsim::nowNs();
        EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep.request, nullptr), sleep.result);
        const uint64_t passed = boardsim::nowNs() - before;
        EXPECT_EQ(passed, uint64_t{sleep.ms} * 1'000'000 + sleep.ns);
        if (sleep.result == 0) {
            ASSERT_EQ(kerneldoor::calls().size(), 1u);
            EXPECT_EQ(kerneldoor::calls()[0].a, sleep.ms);
            EXPECT_EQ(kerneldoor::calls()[0].b, sleep.ns);
        }
    }
}

}  // namespace

// Debounce as the kernel's gpiolib does it in software: a level counts once it has held for the
// period, the event stamped then (not when read); a glitch back to the same level within the
// period gives no event; GET_VALUES gives the debounced level, not the raw one.
TEST(Debounce, AsTheKernelDoesIt) {
    lcdboard::closeBoard();
    boardsim::reset();
    boardsim::Settings settings = testsupport::quietSettings();
    std::string error;
    // K1 (GPIO 21): a 2 ms glitch at 100 ms, then held from 200 ms to 300 ms.
    ASSERT_TRUE(boardsim::parseKeyScript("K1@100+2,K1@200+100", settings.keys, error)) << error;
    boardsim::configure(settings);
    kerneldoor::install(kerneldoor::pi4Layout());
    const int chip = ::open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
    ASSERT_GE(chip, 0);
    gpio_v2_line_request request{};
    request.offsets[0] = 21;
    request.num_lines = 1;
    request.config.flags =
        GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    request.config.num_attrs = 1;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    request.config.attrs[0].attr.debounce_period_us = 5000;
    request.config.attrs[0].mask = 1;
    const uint64_t start = boardsim::nowNs();  // the request's first read starts the script
    ASSERT_EQ(::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request), 0);
    const auto sleepUntilMs = [start](uint64_t ms) {
        const uint64_t now = boardsim::nowNs() - start;
        const uint64_t ns = ms * 1'000'000 > now ? ms * 1'000'000 - now : 0;
        const timespec pause{static_cast<time_t>(ns / 1'000'000'000),
                             static_cast<long>(ns % 1'000'000'000)};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    };
    const auto level = [&request]() {
        gpio_v2_line_values values{0, 1};
        EXPECT_EQ(::ioctl(request.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values), 0);
        return values.bits & 1;
    };
    sleepUntilMs(202);
    EXPECT_EQ(level(), 1u) << "held 2 ms of its 5: the debounced level is still high";
    sleepUntilMs(260);
    EXPECT_EQ(level(), 0u);
    sleepUntilMs(400);
    gpio_v2_line_event events[4];
    const ssize_t got = ::read(request.fd, events, sizeof events);
    ASSERT_EQ(got, static_cast<ssize_t>(2 * sizeof events[0])) << "the glitch gave none";
    EXPECT_EQ(events[0].id, GPIO_V2_LINE_EVENT_FALLING_EDGE);
    EXPECT_EQ((events[0].timestamp_ns - start) / 1'000'000, 205u) << "stamped when taken";
    EXPECT_EQ(events[1].id, GPIO_V2_LINE_EVENT_RISING_EDGE);
    EXPECT_EQ((events[1].timestamp_ns - start) / 1'000'000, 305u);
    ::close(request.fd);
    ::close(chip);
}
