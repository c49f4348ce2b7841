// SPDX-License-Identifier: MIT
// What only the kernel's way has: the lines requested with edge detection and the kernel's
// debounce, the program asleep in poll between events (its calls counted), and the kernel
// door's line events as the kernel gives them (sequence numbers, timestamps, a full buffer).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/gpio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include "board_choice.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "door.h"
#include "kernel_door.h"
#include "key_script.h"
#include "panel_bring_up.h"

namespace {

using keystest::withScript;

using kerneldoor::CallKind;

constexpr uint64_t kNsPerMs = 1'000'000;

std::size_t callsOf(CallKind kind) {
    return static_cast<std::size_t>(
        std::count_if(kerneldoor::calls().begin(), kerneldoor::calls().end(),
                      [kind](const kerneldoor::Call& call) { return call.kind == kind; }));
}

class KernelEdges : public ::testing::Test {
  protected:
    void TearDown() override { keystest::closeBoard(); }
};

// The eight inputs are watched on both edges with the debounce asked for, the panel's lines
// are left as they were; stopping turns the edge detection off, closing frees the lines.
TEST_F(KernelEdges, InputsRequestedWithEdgesAndDebounce) {
    keystest::freshBoard(testsupport::quietSettings());
    const KeyEventSettings settings{.debounceMs = 12};
    ASSERT_EQ(KEY_EventsStart(&settings), 0);
    for (unsigned pin : {6u, 19u, 5u, 26u, 13u, 21u, 20u, 16u}) {
        const kerneldoor::LineView line = kerneldoor::line(0, pin);
        EXPECT_TRUE(line.risingEdges && line.fallingEdges) << "GPIO " << pin;
        EXPECT_EQ(line.debounceUs, 12'000u) << "GPIO " << pin;
        EXPECT_FALSE(line.output) << "GPIO " << pin;
    }
    for (unsigned pin : {24u, 25u, 27u}) {
        EXPECT_FALSE(kerneldoor::line(0, pin).fallingEdges) << "GPIO " << pin;
        EXPECT_TRUE(kerneldoor::line(0, pin).output) << "GPIO " << pin;
    }
    KEY_EventsStop();
    EXPECT_FALSE(kerneldoor::line(0, 21).fallingEdges);
    EXPECT_EQ(kerneldoor::line(0, 21).debounceUs, 0u);
    lcdboard::closeBoard();
    EXPECT_EQ(kerneldoor::line(0, 21).consumer, "");
    EXPECT_EQ(kerneldoor::openDescriptors(), 0u);
}

// Between events the program sleeps in one poll: no line is read, nothing else is called,
// however long the wait; a held key's repeats cost one poll each.
TEST_F(KernelEdges, SleepsInPollBetweenEvents) {
    keystest::freshBoard(withScript("K2@4000+1050"));
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    kerneldoor::clearCalls();
    const uint64_t before = boardsim::nowNs();
    KeyEvent event{};
    ASSERT_EQ(KEY_WaitEvent(&event, 10'000), 1);
    EXPECT_TRUE(event.pressed && !event.repeat);
    EXPECT_GE(boardsim::nowNs() - before, 4000 * kNsPerMs);
    EXPECT_EQ(callsOf(CallKind::Poll), 1u);
    EXPECT_EQ(callsOf(CallKind::LineRead), 1u);
    EXPECT_EQ(kerneldoor::calls().size(), 2u);

    kerneldoor::clearCalls();
    int events = 0;
    while (KEY_WaitEvent(&event, 2000) == 1 && event.pressed) {
        ++events;
    }
    EXPECT_EQ(events, 6);  // the repeats, then the release ended the loop
    EXPECT_LE(callsOf(CallKind::Poll), 7u);
    EXPECT_EQ(callsOf(CallKind::LineGet), 0u);

    kerneldoor::clearCalls();
    EXPECT_EQ(KEY_WaitEvent(&event, 60'000), 0);
    EXPECT_EQ(kerneldoor::calls().size(), 1u);
    EXPECT_EQ(callsOf(CallKind::Poll), 1u);
}

// The descriptors this process has open.
std::vector<int> openDescriptorNumbers() {
    std::vector<int> numbers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        numbers.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// When the edges cannot be read (the line request gone), the wait fails with the reason: it is
// no timeout, and a caller waiting without limit does not spin.
TEST_F(KernelEdges, ReadErrorIsNoTimeout) {
    const std::vector<int> before = openDescriptorNumbers();
    keystest::freshBoard(withScript("K1@100+50"));
    ASSERT_EQ(KEY_EventsStart(nullptr), 0);
    std::vector<int> added;
    for (int fd : openDescriptorNumbers()) {
        if (!std::binary_search(before.begin(), before.end(), fd)) {
            added.push_back(fd);
        }
    }
    ASSERT_FALSE(added.empty());
    for (int fd : added) {
        ::close(fd);  // the request among them: as if the chip had gone
    }
    // Should the wait spin instead, the watchdog ends the test.
    ::signal(SIGALRM, [](int) {
        constexpr char kSpinning[] = "KEY_WaitEvent spins on a failed read of edges\n";
        [[maybe_unused]] const ssize_t written = ::write(2, kSpinning, sizeof kSpinning - 1);
        ::_exit(3);
    });
    ::alarm(10);
    KeyEvent event{};
    errno = 0;
    const int result = KEY_WaitEvent(&event, 1000);
    const int error = errno;
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    EXPECT_EQ(result, -1);
    EXPECT_NE(error, 0);
    EXPECT_NE(error, EINTR);
}

// The kernel's buffer of edges overflowed while the program was away and lost the oldest, a
// press among them: the release that comes without its press is no event, and each input's
// events still go press, release, press, ...
TEST_F(KernelEdges, LostPressAfterAFullBuffer) {
    std::string script = "K1@100+2900";
    for (unsigned i = 0; i < 200; ++i) {
        script += ",K2@" + std::to_string(200 + 5 * i) + "+2";
    }
    keystest::freshBoard(withScript(script.c_str()));
    const KeyEventSettings settings{.debounceMs = 0, .repeatDelayMs = 0};
    ASSERT_EQ(KEY_EventsStart(&settings), 0);
    DEV_Delay_ms(3500);  // away while all of it happened
    std::vector<KeyEvent> got;
    KeyEvent event{};
    while (KEY_WaitEvent(&event, 100) == 1) {
        got.push_back(event);
    }
    ASSERT_GT(got.size(), 16u) << "the buffer kept what it could";
    ASSERT_LT(got.size(), 401u) << "the buffer lost nothing: no overflow to see";
    bool k2Held = false;
    for (const KeyEvent& each : got) {
        EXPECT_EQ(each.input, KeyInput::Key2) << "K1's release without its press";
        if (each.input == KeyInput::Key2) {
            EXPECT_NE(each.pressed, k2Held) << "a press or a release twice";
            k2Held = each.pressed;
        }
    }
    EXPECT_FALSE(k2Held);
}

// A request of the program's own, as a program that speaks the uAPI itself makes it.
class OwnRequest : public KernelEdges {
  protected:
    void request(std::vector<uint32_t> offsets, uint64_t flags, uint32_t debounceUs,
                 uint32_t bufferSize = 0) {
        chip_ = ::open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
        ASSERT_GE(chip_, 0);
        gpio_v2_line_request request{};
        std::copy(offsets.begin(), offsets.end(), request.offsets);
        request.num_lines = static_cast<uint32_t>(offsets.size());
        std::strcpy(request.consumer, "own");
        request.config.flags = flags;
        request.event_buffer_size = bufferSize;
        if (debounceUs != 0) {
            request.config.num_attrs = 1;
            request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
            request.config.attrs[0].attr.debounce_period_us = debounceUs;
            request.config.attrs[0].mask = (uint64_t{1} << offsets.size()) - 1;
        }
        start_ = boardsim::nowNs();  // the request's first level read starts the script
        ASSERT_EQ(::ioctl(chip_, GPIO_V2_GET_LINE_IOCTL, &request), 0) << std::strerror(errno);
        fd_ = request.fd;
    }
    std::vector<gpio_v2_line_event> readAll(int timeoutMs) {
        std::vector<gpio_v2_line_event> events;
        pollfd watch{fd_, POLLIN, 0};
        while (::poll(&watch, 1, timeoutMs) == 1) {
            gpio_v2_line_event got[4];
            const ssize_t bytes = ::read(fd_, got, sizeof got);
            EXPECT_GT(bytes, 0);
            events.insert(events.end(), got, got + bytes / static_cast<ssize_t>(sizeof got[0]));
        }
        return events;
    }
    void TearDown() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (chip_ >= 0) {
            ::close(chip_);
        }
        boardsim::reset();
    }
    int chip_ = -1;
    int fd_ = -1;
    uint64_t start_ = 0;
};

constexpr uint64_t kBothEdges =
    GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;

// Events carry the line, the edge, the time the kernel took them (after the debounce) and
// sequence numbers: of the request across its lines, and of each line.
TEST_F(OwnRequest, EventsAsTheKernelGivesThem) {
    boardsim::reset();
    boardsim::configure(withScript("K1@100+50,K2@120+100"));
    kerneldoor::install(kerneldoor::pi4Layout());
    request({21, 20}, kBothEdges, 2000);
    const std::vector<gpio_v2_line_event> events = readAll(400);
    struct Seen {
        uint32_t offset, id, seqno, lineSeqno;
        uint64_t ms;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const gpio_v2_line_event& event : events) {
        seen.push_back({event.offset, event.id, event.seqno, event.line_seqno,
                        (event.timestamp_ns - start_) / kNsPerMs});
    }
    constexpr uint32_t kFall = GPIO_V2_LINE_EVENT_FALLING_EDGE;
    constexpr uint32_t kRise = GPIO_V2_LINE_EVENT_RISING_EDGE;
    EXPECT_THAT(seen,
                ::testing::ElementsAre(Seen{21, kFall, 1, 1, 102}, Seen{20, kFall, 2, 1, 122},
                                       Seen{21, kRise, 3, 2, 152}, Seen{20, kRise, 4, 2, 222}));
}

// Only the edges asked for; without a debounce every change; a full buffer drops the oldest.
TEST_F(OwnRequest, EdgeChoiceAndFullBuffer) {
    boardsim::reset();
    boardsim::configure(withScript("UP@10+5,UP@20+5,UP@30+5"));
    kerneldoor::install(kerneldoor::pi4Layout());
    request({6}, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_FALLING, 0, 2);
    const timespec pause{0, 100 * 1'000'000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);  // nothing read meanwhile
    const std::vector<gpio_v2_line_event> events = readAll(0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].line_seqno, 2u);
    EXPECT_EQ(events[1].line_seqno, 3u);
    EXPECT_EQ(events[1].seqno, 3u);  // a request of one line counts as the line does
    EXPECT_EQ(events[1].id, GPIO_V2_LINE_EVENT_FALLING_EDGE);
    EXPECT_EQ((events[1].timestamp_ns - start_) / kNsPerMs, 30u);
}

// The kernel's checks: edges only on an explicit input; a read smaller than one event fails.
TEST_F(OwnRequest, RefusesWhatTheKernelRefuses) {
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(kerneldoor::pi4Layout());
    chip_ = ::open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
    gpio_v2_line_request bad{};
    bad.offsets[0] = 6;
    bad.num_lines = 1;
    bad.config.flags = GPIO_V2_LINE_FLAG_EDGE_RISING;
    EXPECT_EQ(::ioctl(chip_, GPIO_V2_GET_LINE_IOCTL, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    bad.config.flags = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_EDGE_RISING;
    EXPECT_EQ(::ioctl(chip_, GPIO_V2_GET_LINE_IOCTL, &bad), -1);
    ::close(chip_);
    chip_ = -1;
    request({6}, kBothEdges, 0);
    char small[8];
    EXPECT_EQ(::read(fd_, small, sizeof small), -1);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
