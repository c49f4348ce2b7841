// SPDX-License-Identifier: MIT
// The sysfs GPIO module against a stand-in for the kernel's GPIO sysfs tree at its real path.
#include "sysfs_gpio.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "process_probes.h"
#include "sysfs_gpio_standin.h"

namespace {

using Event = SysfsGpioStandIn::Event;
using Events = std::vector<Event>;

// Event compares all of its fields, so an expected event must hold zero or empty in the fields its
// kind doesn't use. The error is fixed at 0 because these tests expect no failed open in the log.
Event Open(const std::string& path, int flags) {
    return {Event::Open, path, flags, "", 0, 0};
}
Event Write(const std::string& path, const std::string& bytes, int error = 0) {
    return {Event::Write, path, 0, bytes, 0, error};
}
// asked is the number of bytes requested and answer the bytes that came back, so the two may
// differ: a value file is asked for 3 bytes and answers 2.
Event Read(const std::string& path, std::size_t asked, const std::string& answer, int error = 0) {
    return {Event::Read, path, 0, answer, asked, error};
}

class SysfsGpioTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string failure = gpio_.Mount();
        if (!failure.empty()) {
            GTEST_SKIP() << "needs a private mount namespace and FUSE: " << failure;
        }
        descriptorsBefore_ = OpenDescriptors();
    }

    // Whatever a test did, every descriptor the module opened is closed again.
    void TearDown() override {
        // TearDown also runs after a skip. SetUp then returned before taking the baseline, and the
        // comparison with an empty set would fail.
        if (!IsSkipped()) {
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore_) << "a descriptor was left open";
        }
    }

    // Exports line 25 with the given direction and forgets the accesses that took.
    void PrepareLine25(int direction) {
        ASSERT_EQ(SYSFS_GPIO_Export(25), 0);
        ASSERT_EQ(SYSFS_GPIO_Direction(25, direction), 0);
        gpio_.ClearEvents();
    }

    // The module gets no reference to this object; the two meet only at the real path. Each test
    // has a fixture of its own, so exported lines and logged events don't carry over.
    SysfsGpioStandIn gpio_;
    std::set<int> descriptorsBefore_;
};

TEST_F(SysfsGpioTest, ExportAndUnexportWriteThePinAsDecimalText) {
    struct Case {
        int pin;
        std::string text;
        int kernelAnswer;  // to export; unexport is refused when export was
    };
    const Case cases[] = {
        {0, "0", 0},
        {7, "7", 0},
        {25, "25", 0},
        {53, "53", 0},
        // Lines the kernel does not have: export says so, unexport does not.
        {54, "54", EINVAL},
        {999, "999", EINVAL},
        {-1, "-1", EINVAL},
        {-99, "-99", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pin " + std::to_string(c.pin));
        gpio_.ClearEvents();
        EXPECT_EQ(SYSFS_GPIO_Export(c.pin), c.kernelAnswer == 0 ? 0 : -1);
        EXPECT_EQ(gpio_.Events(),
                  (Events{Open("/export", O_WRONLY), Write("/export", c.text, c.kernelAnswer)}));
        EXPECT_EQ(gpio_.Exported(c.pin), c.kernelAnswer == 0);

        gpio_.ClearEvents();
        // Unexport returns 0 even when its write was refused. For pin 54 the log shows EINVAL for
        // "54" while the caller sees success.
        EXPECT_EQ(SYSFS_GPIO_Unexport(c.pin), 0);
        EXPECT_EQ(gpio_.Events(), (Events{Open("/unexport", O_WRONLY),
                                          Write("/unexport", c.text, c.kernelAnswer)}));
        EXPECT_FALSE(gpio_.Exported(c.pin));
    }
}

TEST_F(SysfsGpioTest, ExportOfAnExportedLineSucceedsAlthoughTheKernelAnswersBusy) {
    ASSERT_EQ(SYSFS_GPIO_Export(25), 0);
    EXPECT_EQ(SYSFS_GPIO_Export(25), 0);
    // The log isn't cleared between the two calls, so it holds both pairs in order. The second
    // write shows that the module does ask the kernel again and takes EBUSY as success.
    EXPECT_EQ(gpio_.Events(), (Events{Open("/export", O_WRONLY), Write("/export", "25"),
                                      Open("/export", O_WRONLY), Write("/export", "25", EBUSY)}));
    EXPECT_TRUE(gpio_.Exported(25));
}

TEST_F(SysfsGpioTest, PinsLongerThanThreeCharactersAreRefusedWithoutWriting) {
    // The sign counts as a character: -100 has four and is refused, while -99 and 999 have three
    // and are written in the test above.
    for (const int pin : {1000, 2024, -100, INT_MAX, INT_MIN}) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        EXPECT_EQ(SYSFS_GPIO_Export(pin), -1);
        EXPECT_EQ(SYSFS_GPIO_Unexport(pin), -1);
        // Not even an open may be logged, so the length is checked before the file is touched. The
        // log stays empty throughout and needs no clearing between pins.
        EXPECT_EQ(gpio_.Events(), Events{});
    }
}

TEST_F(SysfsGpioTest, DirectionWritesInForZeroAndOutForEverythingElse) {
    const struct {
        int direction;
        // The closing 0 comes after several outputs, so it also shows that a line can be turned
        // back into an input.
        std::string text;
    } cases[] = {{0, "in"}, {1, "out"}, {2, "out"}, {-1, "out"}, {INT_MIN, "out"}, {0, "in"}};
    ASSERT_EQ(SYSFS_GPIO_Export(25), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction));
        gpio_.ClearEvents();
        EXPECT_EQ(SYSFS_GPIO_Direction(25, c.direction), 0);
        EXPECT_EQ(gpio_.Events(), (Events{Open("/gpio25/direction", O_WRONLY),
                                          Write("/gpio25/direction", c.text)}));
        EXPECT_EQ(gpio_.IsOutput(25), c.text == "out");
    }
}

TEST_F(SysfsGpioTest, WriteSendsOneDigit) {
    const struct {
        int level;
        // Any level other than 0 becomes "1", so 255 and INT_MIN never reach the file as longer
        // text. The zeros in between make the line change level, so a write without effect would
        // be noticed.
        std::string text;
    } cases[] = {{1, "1"}, {0, "0"}, {255, "1"}, {0, "0"}, {-1, "1"}, {INT_MIN, "1"}};
    PrepareLine25(SYSFS_GPIO_OUT);
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        gpio_.ClearEvents();
        EXPECT_EQ(SYSFS_GPIO_Write(25, c.level), 0);
        EXPECT_EQ(gpio_.Events(),
                  (Events{Open("/gpio25/value", O_WRONLY), Write("/gpio25/value", c.text)}));
        EXPECT_EQ(gpio_.DrivenLevel(25), c.text == "1" ? 1 : 0);
    }
}

TEST_F(SysfsGpioTest, ReadReturnsTheLevelTheValueFileHolds) {
    PrepareLine25(SYSFS_GPIO_IN);
    // Starts with 1 because an input reads 0 until a level is set; a leading 0 would pass even if
    // SetInputLevel had no effect.
    for (const int level : {1, 0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        gpio_.SetInputLevel(25, level);
        gpio_.ClearEvents();
        EXPECT_EQ(SYSFS_GPIO_Read(25), level);
        // One read asks for 3 bytes and is answered with 2, the digit and a newline. The module
        // doesn't read again to find the end of the file.
        EXPECT_EQ(gpio_.Events(), (Events{Open("/gpio25/value", O_RDONLY),
                                          Read("/gpio25/value", 3, level ? "1\n" : "0\n")}));
    }
}

TEST_F(SysfsGpioTest, AccessesTheKernelRejectsFail) {
    const struct {
        const char* what;
        const char* failingFile;  // made to fail with EIO, or none
        std::function<int()> call;
    } cases[] = {
        {"direction write refused", "/gpio25/direction",
         [] { return SYSFS_GPIO_Direction(25, 1); }},
        {"level written to an input", nullptr, [] { return SYSFS_GPIO_Write(25, 1); }},
        {"value read refused", "/gpio25/value", [] { return SYSFS_GPIO_Read(25); }},
        {"export refused", "/export", [] { return SYSFS_GPIO_Export(26); }},
    };
    // Being an input is what makes the second case fail without an injected error. The first case
    // tries to make the line an output, but its write fails, so the line is still an input
    // afterwards.
    PrepareLine25(SYSFS_GPIO_IN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.failingFile != nullptr) {
            gpio_.FailFile(c.failingFile, EIO);
        }
        gpio_.ClearEvents();
        EXPECT_EQ(c.call(), -1);
        const Events events = gpio_.Events();
        // The open succeeds and the access after it fails, which makes two events. The size is
        // asserted because the next line indexes the second one.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_NE(events[1].error, 0) << events[1];
        // An injected error lasts until it is set to 0, so it is lifted before the next case runs.
        if (c.failingFile != nullptr) {
            gpio_.FailFile(c.failingFile, 0);
        }
    }
    EXPECT_FALSE(gpio_.Exported(26));
}

TEST_F(SysfsGpioTest, LineFilesOfALineNotExportedCannotBeOpened) {
    PrepareLine25(SYSFS_GPIO_OUT);
    EXPECT_EQ(SYSFS_GPIO_Direction(26, 1), -1);
    EXPECT_EQ(SYSFS_GPIO_Write(26, 1), -1);
    EXPECT_EQ(SYSFS_GPIO_Read(26), -1);
    EXPECT_EQ(gpio_.Events(), Events{});
}

TEST_F(SysfsGpioTest, WithoutSysfsGpioEveryOperationFails) {
    gpio_.Unmount();
    EXPECT_EQ(SYSFS_GPIO_Export(25), -1);
    // Unexport ignores a refused write but not a failed open: with the directory empty there is no
    // unexport file to open, so it returns -1 here.
    EXPECT_EQ(SYSFS_GPIO_Unexport(25), -1);
    EXPECT_EQ(SYSFS_GPIO_Direction(25, 0), -1);
    EXPECT_EQ(SYSFS_GPIO_Write(25, 1), -1);
    EXPECT_EQ(SYSFS_GPIO_Read(25), -1);
}

}  // namespace
