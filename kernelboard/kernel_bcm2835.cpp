// SPDX-License-Identifier: MIT
// The bcm2835 functions over the GPIO character device and spidev (see kernelboard.h).
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board_inputs.h"
#include "board_line_request.h"
#include "failure_report.h"
#include "header_chip.h"
#include "kernelboard.h"
#include "spi_batch.h"
#include "spidev_link.h"

namespace {

using namespace kernelboard;

// What the program prints is kept when it is ended by a signal's default action (Ctrl-C) while
// its standard output is a file or a pipe: each line is written out when it is complete.
[[maybe_unused]] const int lineBufferedOutput = std::setvbuf(stdout, nullptr, _IOLBF, 0);

// Open from a successful bcm2835_init to bcm2835_close: spidev is opened last and closed first.
struct KernelBoard {
    HeaderChip chip;
    BoardLineRequest lines;
    SpidevLink spi;
    SpiBatch batch;
    bool lsbFirst = false;
    bool foreignLineNoted = false;
    bool inputsAlone = false;  // the eight inputs requested without the panel (key programs)
    bool open() const { return spi.isOpen(); }
    bool linesOpen() const { return open() || inputsAlone; }
};

KernelBoard board;

[[noreturn]] void endAfterFailure(const char* what, const char* path, int error) {
    reportKernelError(what, path, error);
    std::exit(1);
}

void spiCall(bool done) {
    if (!done) {
        endAfterFailure("sending to the panel", kSpidevPath, errno);
    }
}

// Sends what is batched (nothing before the start or after the close).
void flushOrEnd() {
    spiCall(board.batch.flush());
}

// The request index of a board line; -1 for the SPI0 lines and lines the board does not use.
int requestedLine(uint8_t pin) {
    if (!board.linesOpen()) {
        return -1;
    }
    const int line = boardLineIndex(pin);
    if (line >= 0 && !board.lines.holds(static_cast<std::size_t>(line))) {
        return -1;  // a panel line while the inputs alone are requested
    }
    if (line < 0 && !isSpi0Line(pin) && !board.foreignLineNoted) {
        board.foreignLineNoted = true;
        std::fprintf(stderr, "%s: GPIO %u is not a line of the board; this build leaves it alone\n",
                     programName(), static_cast<unsigned>(pin));
    }
    return line;
}

void lineCall(bool done) {
    if (!done) {
        endAfterFailure("changing a line", board.chip.path, errno);
    }
}

void releaseAll() {
    board.inputsAlone = false;
    board.spi.close();
    board.lines.release();
    if (board.chip.fd >= 0) {
        ::close(board.chip.fd);
        board.chip.fd = -1;
    }
}

}  // namespace

int bcm2835_init(void) {
    if (board.open()) {
        return 1;
    }
    releaseAll();  // the inputs alone, if a key program had them
    if (!openHeaderChip(board.chip) ||
        !board.lines.request(board.chip.fd, board.chip.path, flushOrEnd) || !board.spi.open()) {
        releaseAll();
        return 0;
    }
    const std::size_t bufferSize = SpidevLink::readBufferSize();
    if (longestTransfer(bufferSize) == 0) {
        reportSpiBufferTooSmall(bufferSize, kSpidevLengthAlignment);
        releaseAll();
        return 0;
    }
    board.batch.start(board.spi, bufferSize);
    board.lsbFirst = false;
    board.foreignLineNoted = false;
    return 1;
}

int bcm2835_close(void) {
    if (board.open()) {
        flushOrEnd();
        releaseAll();
    }
    return 1;
}

void bcm2835_gpio_fsel(uint8_t pin, uint8_t mode) {
    const int line = requestedLine(pin);
    if (line >= 0 && (mode == BCM2835_GPIO_FSEL_INPT || mode == BCM2835_GPIO_FSEL_OUTP)) {
        lineCall(board.lines.setOutput(line, mode == BCM2835_GPIO_FSEL_OUTP));
    }
}

void bcm2835_gpio_write(uint8_t pin, uint8_t on) {
    const int line = requestedLine(pin);
    if (line >= 0) {
        lineCall(board.lines.setLevel(line, on != 0));
    }
}

uint8_t bcm2835_gpio_lev(uint8_t pin) {
    const int line = requestedLine(pin);
    if (line < 0) {
        return LOW;
    }
    flushOrEnd();
    bool high = false;
    if (!board.lines.readLevel(line, high)) {
        endAfterFailure("reading a line", board.chip.path, errno);
    }
    return high ? HIGH : LOW;
}

void bcm2835_delay(unsigned int millis) {
    flushOrEnd();
    if (millis == 0) {
        return;
    }
    timespec left{static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1'000'000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

int bcm2835_spi_begin(void) {
    if (!board.open()) {
        return 0;
    }
    // The controller's reset of the register library: mode 0.
    bcm2835_spi_setDataMode(BCM2835_SPI_MODE0);
    return 1;
}

void bcm2835_spi_end(void) {
    flushOrEnd();
}

void bcm2835_spi_setBitOrder(uint8_t order) {
    board.lsbFirst = order == BCM2835_SPI_BIT_ORDER_LSBFIRST;
}

void bcm2835_spi_setDataMode(uint8_t mode) {
    mode &= 0x03;
    if (board.open() && mode != board.spi.mode()) {
        flushOrEnd();
        if (!board.spi.setMode(mode)) {
            std::exit(1);
        }
    }
}

void bcm2835_spi_setClockDivider(uint16_t divider) {
    const uint32_t rate = rateForDivider(divider);
    if (board.open() && rate != board.spi.rate()) {
        flushOrEnd();
        if (!board.spi.setRate(rate)) {
            std::exit(1);
        }
    }
}

void bcm2835_spi_chipSelect(uint8_t /*cs*/) {}

void bcm2835_spi_setChipSelectPolarity(uint8_t /*cs*/, uint8_t /*active*/) {}

uint8_t bcm2835_spi_transfer(uint8_t value) {
    if (board.open()) {
        spiCall(board.batch.add(board.lsbFirst ? reverseBits(value) : value));
    }
    return 0;
}

void bcm2835_spi_transfernb(char* tbuf, char* rbuf, uint32_t len) {
    if (board.open()) {
        spiCall(board.batch.sendFrames(reinterpret_cast<const uint8_t*>(tbuf),
                                       reinterpret_cast<uint8_t*>(rbuf), len, board.lsbFirst));
    }
}

// The key events' way in: the kernel's edge detection on the requested lines.
namespace board_inputs {

namespace {

bool openInputs() {
    if (board.linesOpen()) {
        return true;
    }
    if (!openHeaderChip(board.chip) ||
        !board.lines.request(board.chip.fd, board.chip.path, flushOrEnd, kFirstInputLine)) {
        releaseAll();
        return false;
    }
    board.inputsAlone = true;
    return true;
}

void closeInputs() {
    if (board.inputsAlone) {
        releaseAll();
    }
}

bool watchPins(const uint8_t* pins, std::size_t count, uint32_t debounceUs) {
    if (!board.linesOpen()) {
        errno = ENODEV;
        return false;
    }
    uint64_t mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int line = boardLineIndex(pins[i]);
        if (line < 0 || !board.lines.holds(static_cast<std::size_t>(line))) {
            errno = EINVAL;
            return false;
        }
        mask |= uint64_t{1} << line;
    }
    flushOrEnd();
    if (!board.lines.watchEdges(mask, debounceUs)) {
        const int error = errno;
        reportKernelError("watching the inputs' edges", board.chip.path, error);
        errno = error;
        return false;
    }
    return true;
}

int waitForEdges(Edge* edges, std::size_t max, int timeoutMs) {
    flushOrEnd();  // what the program drew is on the panel before it sleeps
    std::array<BoardLineRequest::Edge, 16> got{};
    const int count = board.lines.waitEdges(got.data(), std::min(max, got.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
        edges[i] = {got[i].pin, got[i].high, got[i].ns};
    }
    return count;
}

void unwatchPins() {
    if (board.linesOpen()) {
        lineCall(board.lines.watchEdges(0, 0));
    }
}

constexpr EdgeSource kKernelEdges{openInputs, closeInputs, watchPins, waitForEdges, unwatchPins};

}  // namespace

uint64_t clockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

const EdgeSource* edgeSource() {
    return &kKernelEdges;
}

}  // namespace board_inputs
