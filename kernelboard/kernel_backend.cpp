// SPDX-License-Identifier: MIT
#include "kernel_backend.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "failure_report.h"
#include "header_chip.h"
#include "spi_clock.h"

namespace kernelboard {

namespace {

using lcdboard::BoardError;
using lcdboard::BoardLines;
using lcdboard::DataCommand;
using lcdboard::kBoardWiring;
using Start = BoardLineRequest::Start;

// How open requests each line: the inputs as inputs, the backlight lit, data/command and reset
// as they are until the program gives them their level.
constexpr std::array<Start, BoardLineRequest::kLines> startOf(BoardLines lines) {
    std::array<Start, BoardLineRequest::kLines> start{};
    for (std::size_t line = 0; line < start.size(); ++line) {
        if (kBoardWiring[line].use == lcdboard::LineUse::Input) {
            // With InputsOnly even the inputs keep the configuration they have; only a full open
            // asks for them as inputs.
            start[line] = lines == BoardLines::All ? Start::Input : Start::AsIs;
        } else {
            start[line] =
                kBoardWiring[line].gpio == lcdboard::kBacklightGpio ? Start::High : Start::AsIs;
        }
    }
    return start;
}

// MOSI, MISO, SCLK, CE0 and CE1 belong to the kernel's SPI0 driver.
constexpr bool isSpi0Line(uint16_t gpio) {
    // On the 40-pin header CE1 is GPIO 7, CE0 8, MISO 9, MOSI 10 and SCLK 11, so one range covers
    // all five.
    return gpio >= 7 && gpio <= 11;
}

}  // namespace

BoardError KernelBackend::open(BoardLines lines) {
    // Opening again starts from nothing held; bytes still gathered for the earlier opening are
    // sent first.
    close();
    HeaderChip chip;
    if (BoardError error = openHeaderChip(chip)) {
        return error;
    }
    // Ownership passes to chip_ before any later step can fail, so close() on the error paths
    // below also closes the chip.
    chip_.reset(chip.fd);
    std::copy(std::begin(chip.path), std::end(chip.path), chipPath_);
    const std::size_t first = lines == BoardLines::All ? 0 : lcdboard::kFirstInputLine;
    // flushBeforeChange gets this as its argument, so the object has to stay at its address while
    // the lines are held.
    if (BoardError error = lines_.request(chip_.get(), chipPath_, startOf(lines), first,
                                          flushBeforeChange, this)) {
        close();
        return error;
    }
    linesOpen_ = true;
    deferred_ = {};
    // AsIs means the line's level is unknown, so the first write that names a level sets the line
    // whatever it was before.
    dataCommand_ = DataCommand::AsIs;
    // spiOpen_ stays false here, so write and setSpiClockHz answer ENODEV while the inputs can be
    // read and watched.
    if (lines == BoardLines::InputsOnly) {
        return {};
    }
    // Data/command and reset become outputs at the level the program first gives them.
    for (std::size_t line = 0; line < lcdboard::kFirstInputLine; ++line) {
        (void)lines_.setOutput(line, true, true);
    }
    if (BoardError error = spi_.open(spi_clock::kBoardRateHz)) {
        close();
        return error;
    }
    const std::size_t bufferSize = SpidevLink::readBufferSize();
    // A buffer size under 128 rounds down to 0. Batching with a limit of 0 would keep sendFrames
    // looping on empty frames, so open gives up here.
    if (longestTransfer(bufferSize) == 0) {
        close();
        return spiBufferTooSmall(bufferSize, kSpidevLengthAlignment);
    }
    batch_.start(spi_, bufferSize);
    // Set only once batch_ has its link and limit; until then flush() leaves batch_ alone and
    // reports success.
    spiOpen_ = true;
    return {};
}

void KernelBackend::close() {
    // The last bytes need the SPI node still open, so they go out before anything is released. A
    // failure here is dropped, as close returns nothing.
    if (spiOpen_) {
        (void)flush();
    }
    spiOpen_ = false;
    linesOpen_ = false;
    spi_.close();
    lines_.release();
    chip_.reset();
}

void KernelBackend::flushBeforeChange(void* backend) {
    auto& self = *static_cast<KernelBackend*>(backend);
    // The callback cannot return an error, so it parks it for setDirection or setLine to hand out.
    // The first one is kept and later ones do not replace it.
    if (BoardError error = self.flush(); error && !self.deferred_) {
        self.deferred_ = error;
    }
}

BoardError KernelBackend::flush() {
    if (spiOpen_ && !batch_.flush()) {
        return kernelError("sending to the panel", kSpidevPath, errno);
    }
    return {};
}

int KernelBackend::heldLine(uint16_t gpio) const {
    const int line = lcdboard::programLineIndex(gpio);
    // The sign is tested before the cast: -1 turned into a size_t would be a huge index.
    return linesOpen_ && line >= 0 && lines_.holds(static_cast<std::size_t>(line)) ? line : -1;
}

BoardError KernelBackend::notALine(uint16_t gpio) const {
    // While the board is open, GPIO 8 gives success without any change; while it is closed, it
    // gives ENODEV like other lines. A panel line not held after an InputsOnly open ends in the
    // EINVAL below.
    if (isSpi0Line(gpio) && linesOpen_) {
        return {};  // the kernel's SPI driver runs it
    }
    if (!linesOpen_) {
        return BoardError::failure(ENODEV, "GPIO %u is used before the board is open",
                                   static_cast<unsigned>(gpio));
    }
    return BoardError::failure(EINVAL,
                               "GPIO %u is not a line of the board; the kernel backend leaves it "
                               "alone",
                               static_cast<unsigned>(gpio));
}

BoardError KernelBackend::setDirection(uint16_t gpio, bool output) {
    const int line = heldLine(gpio);
    if (line < 0) {
        return notALine(gpio);
    }
    BoardError error = lines_.setOutput(static_cast<std::size_t>(line), output);
    // Looked at after setOutput, because flushBeforeChange may fill deferred_ during that call. A
    // lost message takes precedence over the line's own error, and the exchange clears it so that
    // it is reported once.
    return deferred_ ? std::exchange(deferred_, {}) : error;
}

BoardError KernelBackend::setLine(uint16_t gpio, uint8_t level) {
    const int line = heldLine(gpio);
    if (line < 0) {
        return notALine(gpio);
    }
    // Levels set directly are remembered as well, so write() compares with the last one given by
    // either way.
    if (gpio == lcdboard::kPanelDcGpio) {
        dataCommand_ = level != 0 ? DataCommand::Data : DataCommand::Command;
    }
    BoardError error = lines_.setLevel(static_cast<std::size_t>(line), level != 0);
    return deferred_ ? std::exchange(deferred_, {}) : error;
}

BoardError KernelBackend::readLine(uint16_t gpio, bool& high) {
    high = false;
    const int line = heldLine(gpio);
    if (line < 0) {
        return isSpi0Line(gpio) && linesOpen_ ? BoardError{} : notALine(gpio);
    }
    if (BoardError error = flush()) {
        return error;
    }
    return lines_.readLevel(static_cast<std::size_t>(line), high);
}

BoardError KernelBackend::setSpiClockHz(uint32_t hz, uint32_t& setHz) {
    // Filled in before the checks, so a refused call still tells the caller which rate is held.
    setHz = spi_.rate();
    if (!spiOpen_) {
        return BoardError::failure(ENODEV, "the SPI clock is set on an open board");
    }
    if (hz == 0) {
        return BoardError::failure(EINVAL, "a clock of 0 Hz is none; ask for 1 Hz or more");
    }
    // Gathered bytes go out at the rate they were written under. Asking for the held rate again
    // does not break up the batch.
    if (hz != spi_.rate()) {
        if (BoardError error = flush()) {
            return error;
        }
    }
    return spi_.setRate(hz, setHz);
}

BoardError KernelBackend::write(DataCommand level, const uint8_t* bytes, std::size_t length) {
    if (!spiOpen_) {
        return BoardError::failure(ENODEV, "bytes are sent to an open board");
    }
    // setLine makes the batch go out before the line moves, which keeps each batch to one level.
    // The cast relies on Command being 0 and Data not, since setLine takes a non-zero level as
    // Data.
    if (level != DataCommand::AsIs && level != dataCommand_) {
        if (BoardError error = setLine(lcdboard::kPanelDcGpio, static_cast<uint8_t>(level))) {
            return error;
        }
    }
    if (length == 1) [[likely]] {
        if (!batch_.add(bytes[0])) {
            return kernelError("sending to the panel", kSpidevPath, errno);
        }
        return {};
    }
    // A length of 0 sends nothing and leaves the batch waiting, though the level above has been
    // set by then.
    if (length != 0 && !batch_.sendFrames(bytes, length)) {
        return kernelError("sending to the panel", kSpidevPath, errno);
    }
    return {};
}

BoardError KernelBackend::sleepMs(uint32_t ms) {
    // A failed flush does not shorten the pause: its error is returned after the full sleep. With
    // 0 ms the call is a plain flush.
    BoardError error = flush();
    if (ms == 0) {
        return error;
    }
    // 2500 ms becomes 2 s and 500,000,000 ns; tv_nsec has to stay below one second.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // A signal leaves the unslept time in left, so the loop sleeps just the rest. clock_nanosleep
    // returns the error number itself and does not set errno.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
    return error;
}

uint64_t KernelBackend::nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before multiplying, as the product would overflow a 32-bit time_t.
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

BoardError KernelBackend::watchEdges(const uint16_t* gpios, std::size_t count,
                                     uint32_t debounceUs) {
    if (!linesOpen_) {
        return BoardError::failure(ENODEV, "the inputs are watched on an open board");
    }
    uint64_t mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int line = heldLine(gpios[i]);
        if (line < 0) {
            return BoardError::failure(EINVAL, "GPIO %u is not an input the board holds",
                                       static_cast<unsigned>(gpios[i]));
        }
        // Bits stand for request indexes, not GPIO numbers: index 5 sets 0x20. One pin that is not
        // held fails the call before any watch changes.
        mask |= uint64_t{1} << line;
    }
    if (BoardError error = flush()) {
        return error;
    }
    return lines_.watchEdges(mask, debounceUs);
}

BoardError KernelBackend::waitEdges(lcdboard::Edge* edges, std::size_t max, int timeoutMs,
                                    std::size_t& count) {
    count = 0;
    if (!linesOpen_) {
        return BoardError::failure(ENODEV, "the inputs are watched on an open board");
    }
    // What the program drew is on the panel before it sleeps.
    if (BoardError error = flush()) {
        return error;
    }
    return lines_.waitEdges(edges, max, timeoutMs, count);
}

void KernelBackend::unwatchEdges() {
    if (linesOpen_) {
        (void)flush();
        (void)lines_.watchEdges(0, 0);
    }
}

}  // namespace kernelboard
