// SPDX-License-Identifier: MIT
#include "sysfs_gpio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kExportPath[] = "/sys/class/gpio/export";
constexpr char kUnexportPath[] = "/sys/class/gpio/unexport";

// The longest path, the direction file of pin -2147483648, has 41 characters.
constexpr std::size_t kPathSize = 60;
// Three characters and the terminating zero: pins 0 to 999 and -99 to -1.
constexpr std::size_t kPinTextSize = 4;
// A value file reads "0\n" or "1\n"; at most this many bytes are read.
constexpr std::size_t kLevelTextLength = 3;

struct Text {
    const char* bytes;
    std::size_t length;
};

constexpr Text kDirectionText[] = {{"in", 2}, {"out", 3}};
constexpr Text kLevelText[] = {{"0", 1}, {"1", 1}};

// Path of one of the line's files ("direction" or "value").
void LinePath(char (&path)[kPathSize], int pin, const char* file) {
    std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/%s", pin, file);
}

// Writes the pin's decimal text to a control file in one write. Returns -1 when the text does
// not fit (nothing is opened then) or the file cannot be opened, otherwise 0, with the errno
// of a rejected write in writeError (0 when the kernel took the text).
int WritePinText(const char* controlPath, int pin, int& writeError) {
    char text[kPinTextSize];
    const int length = std::snprintf(text, sizeof text, "%d", pin);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return -1;
    }
    const int fd = open(controlPath, O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    writeError = write(fd, text, static_cast<std::size_t>(length)) < 0 ? errno : 0;
    close(fd);
    return 0;
}

// Opens one of the line's files write-only and writes the text in one write.
int WriteLineFile(int pin, const char* file, Text text) {
    char path[kPathSize];
    LinePath(path, pin, file);
    const int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    const ssize_t written = write(fd, text.bytes, text.length);
    close(fd);
    return written < 0 ? -1 : 0;
}

}  // namespace

int SYSFS_GPIO_Export(int pin) {
    int writeError = 0;
    if (WritePinText(kExportPath, pin, writeError) != 0) {
        return -1;
    }
    // The kernel answers EBUSY for a line that is already exported: it is usable, as asked.
    return writeError == 0 || writeError == EBUSY ? 0 : -1;
}

int SYSFS_GPIO_Unexport(int pin) {
    int writeError = 0;
    return WritePinText(kUnexportPath, pin, writeError);
}

int SYSFS_GPIO_Direction(int pin, int direction) {
    return WriteLineFile(pin, "direction", kDirectionText[direction == 0 ? 0 : 1]);
}

int SYSFS_GPIO_Write(int pin, int level) {
    return WriteLineFile(pin, "value", kLevelText[level == 0 ? 0 : 1]);
}

int SYSFS_GPIO_Read(int pin) {
    char path[kPathSize];
    LinePath(path, pin, "value");
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    char text[kLevelTextLength + 1];
    const ssize_t got = read(fd, text, kLevelTextLength);
    close(fd);
    if (got < 0) {
        return -1;
    }
    text[got] = '\0';
    return std::atoi(text);
}
