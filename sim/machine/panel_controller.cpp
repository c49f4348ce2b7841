// SPDX-License-Identifier: MIT
#include "panel_controller.h"

#include <algorithm>
#include <cstdio>

#include "virtual_time.h"

namespace boardsim {
namespace {

// The power-on content of the frame memory is noise, the same on every run.
constexpr uint64_t kPowerOnSeed = 0x5EED'0144'0128'0128;

// Advances the caller's state in place, so the sequence depends only on the seed and the number of
// calls.
uint64_t nextRandom(uint64_t& state) {
    // splitmix64: small, fast and fully specified, so every platform draws the same noise.
    uint64_t z = (state += 0x9E37'79B9'7F4A'7C15);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    return z ^ (z >> 31);
}

// Returns 0 when the moments are out of order, where an unsigned subtraction would wrap to a huge
// time.
uint64_t elapsed(uint64_t from, uint64_t to) {
    return to > from ? to - from : 0;
}

// Whole and thousandths of milliseconds, for the timing notes.
unsigned long long wholeMs(uint64_t ns) {
    return static_cast<unsigned long long>(ns / kNsPerMs);
}
// The remainder that goes after the point: 2,345,678 ns is 2 whole milliseconds and 345
// thousandths, printed as 2.345.
unsigned thousandthsMs(uint64_t ns) {
    return static_cast<unsigned>(ns / 1000 % 1000);
}

uint8_t sixBits(unsigned value) {
    return static_cast<uint8_t>(value & 0x3F);
}

// Narrower channels go into the 6-bit cells with their top bits repeated below them.
uint8_t widen5To6(unsigned c5) {
    // Repeating the top bit keeps full scale full: 31 becomes 62 | 1 = 63, and 0 stays 0.
    return sixBits(c5 << 1 | c5 >> 4);
}
// The same with two repeated bits: 15 becomes 60 | 3 = 63, and 8 becomes 32 | 2 = 34.
uint8_t widen4To6(unsigned c4) {
    return sixBits(c4 << 2 | c4 >> 2);
}

const char* formatName(uint8_t format) {
    switch (format) {
        case kPixelFormat12:
            return "12-bit";
        case kPixelFormat16:
            return "16-bit";
        default:
            return "18-bit";
    }
}

// Bytes a whole number of pixels comes in: one pixel of 16 bits, one of 18, two of 12.
unsigned bytesPerPixelGroup(uint8_t format) {
    return format == kPixelFormat16 ? 2 : 3;
}

}  // namespace

PanelController::PanelController() {
    powerOn();
}

// Listeners stay registered; everything else that a later run could notice is set back, the notes
// and counters included.
void PanelController::powerOn() {
    uint64_t state = kPowerOnSeed;
    for (Rgb666& cell : memory_) {
        // One draw fills one cell, each channel from the low six bits of a different byte.
        // Changing the number of draws per cell would change the noise in all later cells.
        const uint64_t bits = nextRandom(state);
        cell = {sixBits(static_cast<unsigned>(bits)), sixBits(static_cast<unsigned>(bits >> 8)),
                sixBits(static_cast<unsigned>(bits >> 16))};
    }
    cellFormat_.fill(kPixelFormat18);
    restoreDefaults();
    notes_.clear();
    noteCount_ = bytesReceived_ = pixelsWritten_ = 0;
    resetHigh_ = true;
    resetLowSinceNs_ = 0;
    resetSeen_ = false;
    resetNs_ = 0;
    byteInResetNoted_ = false;
    strayDataNoted_ = false;
}

// Shared by power-on, a reset pulse and the software reset command. It leaves the frame memory,
// the notes and the reset time alone, so callers set resetSeen_ and resetNs_ themselves. Clearing
// the sleep marks stops waits from before the reset being judged after it.
void PanelController::restoreDefaults() {
    madctl_ = 0;
    pixelFormat_ = kPixelFormat18;
    asleep_ = true;
    displayOn_ = false;
    columnStart_ = 0;
    columnEnd_ = kMemoryColumns - 1;
    rowStart_ = 0;
    rowEnd_ = kMemoryRows - 1;
    haveCommand_ = false;
    reportPending_ = false;
    writingMemory_ = false;
    pixelPhase_ = 0;
    sleepOutSeen_ = false;
    sleepInSeen_ = false;
    resetWaitNoted_ = false;
    sleepOutWaitNoted_ = false;
    sleepInWaitNoted_ = false;
}

void PanelController::setResetLine(bool high, uint64_t ns) {
    if (high == resetHigh_) {
        return;
    }
    if (!high) {
        // The open command is ended and reported on the falling edge, before the line counts as
        // low. Even after a pulse too short to reset, data bytes therefore need a new command
        // first.
        endCommand(ns);
        resetHigh_ = false;
        resetLowSinceNs_ = ns;
        byteInResetNoted_ = false;
        return;
    }
    resetHigh_ = true;
    const uint64_t lowNs = elapsed(resetLowSinceNs_, ns);
    if (lowNs < kMinResetPulseNs) {
        // Too short to reset the controller. The board makes such a glitch on every start
        // (the reset pin becomes an output at level 0 just before the driver sets it to 1),
        // so it is no protocol fault to note.
        return;
    }
    restoreDefaults();
    resetSeen_ = true;
    resetNs_ = ns;
    strayDataNoted_ = false;
    for (PanelListener* listener : listeners_) {
        listener->onResetPulse(ns);
    }
}

// Sorts each byte by reset line, then data/command level, then open command. Ignored bytes are
// counted in bytesReceived_ too. Each kind of ignored byte is noted only once, until a falling
// reset edge or a full reset pulse respectively allows the next note, so a long transfer cannot
// flood the notes.
void PanelController::receive(uint8_t byte, bool data, uint64_t ns) {
    ++bytesReceived_;
    if (!resetHigh_) {
        if (!byteInResetNoted_) {
            byteInResetNoted_ = true;
            char text[64];
            std::snprintf(text, sizeof text, "byte %02X while reset is low; ignored", byte);
            addNote(ns, text);
        }
        return;
    }
    if (!data) {
        startCommand(byte, ns);
        return;
    }
    if (!haveCommand_) {
        if (!strayDataNoted_) {
            strayDataNoted_ = true;
            char text[64];
            std::snprintf(text, sizeof text, "data byte %02X with no command before it", byte);
            addNote(ns, text);
        }
        return;
    }
    if (!reportPending_) {
        // The first byte after a flush: listeners see it as a continuation of the command.
        reportPending_ = true;
        // The continuation is reported with the time of its own first byte, not that of the
        // command.
        commandStartNs_ = ns;
    }
    // Counted before the byte is handled, because parameterByte takes its index from dataBytes_ -
    // 1.
    ++dataBytes_;
    if (writingMemory_) {
        pixelByte(byte);
    } else {
        parameterByte(byte);
    }
}

void PanelController::startCommand(uint8_t byte, uint64_t ns) {
    // The previous command is reported and its pixel count checked first, while its number,
    // counters and pixel format are still in place.
    endCommand(ns);

    char text[96];
    // The sleep times mean something only once the matching seen flag is set, so each check below
    // tests that flag first. All checks run before the switch overwrites the times they compare
    // with.
    const uint64_t sinceReset = elapsed(resetNs_, ns);
    const uint64_t sinceSleepOut = elapsed(sleepOutNs_, ns);
    const uint64_t sinceSleepIn = elapsed(sleepInNs_, ns);
    // Only the first early command after a reset is noted; restoreDefaults allows the next note.
    if (resetSeen_ && !resetWaitNoted_ && sinceReset < kResetToCommandNs) {
        resetWaitNoted_ = true;
        std::snprintf(text, sizeof text, "command %02X %llu.%03u ms after reset (needs 5 ms)", byte,
                      wholeMs(sinceReset), thousandthsMs(sinceReset));
        addNote(ns, text);
    }
    // This longer wait is separate from the general one, so a sleep out 2 ms after a reset gets
    // both notes.
    if (byte == command::kSleepOut && resetSeen_ && sinceReset < kResetToSleepOutNs) {
        std::snprintf(text, sizeof text, "sleep out %llu.%03u ms after reset (needs 120 ms)",
                      wholeMs(sinceReset), thousandthsMs(sinceReset));
        addNote(ns, text);
    }
    if (sleepOutSeen_ && !sleepOutWaitNoted_ && sinceSleepOut < kSleepOutToCommandNs) {
        sleepOutWaitNoted_ = true;
        std::snprintf(text, sizeof text, "command %02X %llu.%03u ms after sleep out (needs 5 ms)",
                      byte, wholeMs(sinceSleepOut), thousandthsMs(sinceSleepOut));
        addNote(ns, text);
    }
    if (sleepInSeen_ && !sleepInWaitNoted_ && sinceSleepIn < kSleepInToCommandNs) {
        sleepInWaitNoted_ = true;
        std::snprintf(text, sizeof text, "command %02X %llu.%03u ms after sleep in (needs 5 ms)",
                      byte, wholeMs(sinceSleepIn), thousandthsMs(sinceSleepIn));
        addNote(ns, text);
    }
    // sleepInSeen_ stays set after waking, so this measures from the latest sleep in since the
    // last reset.
    if (byte == command::kSleepOut && sleepInSeen_ && sinceSleepIn < kSleepInToSleepOutNs) {
        std::snprintf(text, sizeof text, "sleep out %llu.%03u ms after sleep in (needs 120 ms)",
                      wholeMs(sinceSleepIn), thousandthsMs(sinceSleepIn));
        addNote(ns, text);
    }

    haveCommand_ = true;
    command_ = byte;
    commandStartNs_ = ns;
    // Both counters restart together, since their difference is what the next report gives as new
    // bytes.
    dataBytes_ = 0;
    reportedBytes_ = 0;
    // Set at once, so that a command without any data is reported too.
    reportPending_ = true;
    pixelCountNoted_ = false;

    switch (byte) {
        case command::kSoftwareReset:
            // This also clears haveCommand_ and reportPending_, set just above, which is why both
            // are set again after it.
            restoreDefaults();
            haveCommand_ = true;  // its own (ignored) parameters still belong to it
            reportPending_ = true;
            resetSeen_ = true;
            resetNs_ = ns;
            break;
        case command::kSleepIn:
            asleep_ = true;
            sleepInSeen_ = true;
            sleepInNs_ = ns;
            sleepInWaitNoted_ = false;
            break;
        case command::kSleepOut:
            asleep_ = false;
            sleepOutSeen_ = true;
            sleepOutNs_ = ns;
            // A new sleep out starts a new wait, which may be noted once more.
            sleepOutWaitNoted_ = false;
            break;
        case command::kDisplayOff:
            displayOn_ = false;
            break;
        case command::kDisplayOn:
            displayOn_ = true;
            break;
        case command::kMemoryWrite:
            writingMemory_ = true;
            // Every memory write starts again at the first corner of the address window, wherever
            // the last one stopped.
            column_ = columnStart_;
            row_ = rowStart_;
            pixelPhase_ = 0;
            break;
        // Other commands change nothing here, but their parameters are still counted and reported.
        default:
            break;
    }
}

void PanelController::parameterByte(uint8_t byte) {
    const uint32_t index = dataBytes_ - 1;
    // Parameters past the kept ones are counted but not stored.
    if (index < kKeptParameters) {
        parameters_[index] = byte;
    }
    // An address range takes effect with its fourth byte: start high, start low, end high, low.
    auto setRange = [this](uint32_t& start, uint32_t& end) {
        // High byte first: 0x01, 0x05 gives 261. A range cut off before its fourth byte leaves the
        // old one in force.
        start = static_cast<uint32_t>(parameters_[0] << 8 | parameters_[1]);
        end = static_cast<uint32_t>(parameters_[2] << 8 | parameters_[3]);
    };
    switch (command_) {
        case command::kColumnAddressSet:
            if (index == 3) {
                setRange(columnStart_, columnEnd_);
            }
            break;
        case command::kRowAddressSet:
            if (index == 3) {
                setRange(rowStart_, rowEnd_);
            }
            break;
        case command::kMemoryAccessControl:
            if (index == 0) {
                madctl_ = byte;
            }
            break;
        case command::kPixelFormatSet:
            if (index == 0) {
                // Only the low three bits choose the format, so 0x05 and 0x55 mean the same. A
                // value that is none of the three formats leaves the current one.
                const uint8_t format = byte & 0x07;
                if (format == kPixelFormat12 || format == kPixelFormat16 ||
                    format == kPixelFormat18) {
                    pixelFormat_ = format;
                }
            }
            break;
        default:
            break;
    }
}

void PanelController::pixelByte(uint8_t byte) {
    // The format cannot change in the middle of a pixel: setting it takes a new command, and that
    // ends the write and clears pixelPhase_.
    switch (pixelFormat_) {
        case kPixelFormat16:
            if (pixelPhase_ == 0) {
                pixelBytes_[0] = byte;
                pixelPhase_ = 1;
            } else {
                const unsigned value = static_cast<unsigned>(pixelBytes_[0] << 8 | byte);
                pixelPhase_ = 0;
                // For 0xFC07, red 31 becomes 63, green is 32 and blue 7 becomes 14. sixBits cuts
                // off the red bits still standing above green.
                storePixel({widen5To6(value >> 11), sixBits(value >> 5), widen5To6(value & 0x1F)});
            }
            break;
        case kPixelFormat12:
            // Three bytes carry two pixels: R1 G1, B1 R2, G2 B2.
            if (pixelPhase_ == 0) {
                pixelBytes_[0] = byte;
                pixelPhase_ = 1;
            } else if (pixelPhase_ == 1) {
                pixelBytes_[1] = byte;
                pixelPhase_ = 2;
                // The first pixel is complete after two bytes and is stored at once; the low half
                // of the second byte waits as the red of the next. Bytes F0 8F 0F give (63, 0, 34)
                // and then (63, 0, 63).
                storePixel({widen4To6(pixelBytes_[0] >> 4u), widen4To6(pixelBytes_[0] & 0x0Fu),
                            widen4To6(byte >> 4u)});
            } else {
                pixelPhase_ = 0;
                storePixel({widen4To6(pixelBytes_[1] & 0x0Fu), widen4To6(byte >> 4u),
                            widen4To6(byte & 0x0Fu)});
            }
            break;
        default:
            if (pixelPhase_ < 2) {
                pixelBytes_[pixelPhase_] = byte;
                ++pixelPhase_;
            } else {
                pixelPhase_ = 0;
                // Each channel sits in the top six bits of its byte, so 0xFC and 0xFF both give
                // 63.
                storePixel({sixBits(pixelBytes_[0] >> 2u), sixBits(pixelBytes_[1] >> 2u),
                            sixBits(byte >> 2u)});
            }
            break;
    }
}

void PanelController::storePixel(Rgb666 colour) {
    // The column counter and the row counter drive physical columns and rows as MADCTL says:
    // MV exchanges them, MX reverses the physical columns, MY the physical rows.
    const bool exchange = (madctl_ & kMadctlExchange) != 0;
    // Signed and wide, so that reversing a counter beyond the memory gives a negative number,
    // which the bounds check catches, and no wrapped one.
    const int64_t towardsColumn = exchange ? row_ : column_;
    const int64_t towardsRow = exchange ? column_ : row_;
    const int64_t physicalColumn = (madctl_ & kMadctlColumnOrder)
                                       ? int64_t{kMemoryColumns - 1} - towardsColumn
                                       : towardsColumn;
    const int64_t physicalRow =
        (madctl_ & kMadctlRowOrder) ? int64_t{kMemoryRows - 1} - towardsRow : towardsRow;
    // A window may reach past the memory, as its ends are 16-bit values taken unchecked. Such a
    // pixel is not stored, but it is still counted, told to listeners and moves the counters on.
    if (physicalColumn >= 0 && physicalColumn < kMemoryColumns && physicalRow >= 0 &&
        physicalRow < kMemoryRows) {
        const auto index = static_cast<std::size_t>(physicalRow * kMemoryColumns + physicalColumn);
        memory_[index] = colour;
        // Kept for each cell because widening it to 8 bits later depends on the format it was
        // written in.
        cellFormat_[index] = pixelFormat_;
    }
    ++pixelsWritten_;
    for (PanelListener* listener : listeners_) {
        listener->onPixel();
    }

    // Column first, then the next row; past the last row back to the first.
    if (++column_ > columnEnd_) {
        column_ = columnStart_;
        if (++row_ > rowEnd_) {
            row_ = rowStart_;
        }
    }
}

void PanelController::endCommand(uint64_t ns) {
    // The report and the check come before the clearing below, since they read writingMemory_ and
    // pixelPhase_.
    if (reportPending_) {
        reportCommand();
    }
    if (writingMemory_) {
        checkPixelCount(ns);
    }
    haveCommand_ = false;
    writingMemory_ = false;
    pixelPhase_ = 0;  // a half-received pixel is dropped
}

// Reports what has arrived so far but leaves the command open, including a half-received pixel.
// Later bytes carry on where it stopped and are reported as a further part.
void PanelController::flush(uint64_t ns) {
    if (reportPending_) {
        reportCommand();
    }
    if (writingMemory_) {
        checkPixelCount(ns);
    }
}

void PanelController::reportCommand() {
    reportPending_ = false;
    // Each report covers only what the last one did not: after a report at 3 bytes, two more give
    // newBytes 2 and a span over the fourth and fifth parameters, as far as they were kept. For a
    // memory write the span stays empty and only the count tells of the data.
    const uint32_t newBytes = dataBytes_ - reportedBytes_;
    std::span<const uint8_t> parameters;
    if (!writingMemory_) {
        const std::size_t first = std::min<std::size_t>(reportedBytes_, kKeptParameters);
        const std::size_t last = std::min<std::size_t>(dataBytes_, kKeptParameters);
        // The span points into parameters_, which later bytes overwrite, so a listener must copy
        // what it wants to keep.
        parameters = std::span<const uint8_t>(parameters_).subspan(first, last - first);
    }
    reportedBytes_ = dataBytes_;
    for (PanelListener* listener : listeners_) {
        listener->onCommand(commandStartNs_, command_, parameters, newBytes);
    }
}

void PanelController::checkPixelCount(uint64_t ns) {
    // The pixel format the bytes imply is judged by their count: a memory write that ends
    // inside a pixel was most likely assembled for another format. In 12-bit, ending after the
    // first pixel of a pair (two bytes, the last half filled) is a whole pixel, not a misfit.
    const bool wholePixels =
        pixelPhase_ == 0 || (pixelFormat_ == kPixelFormat12 && pixelPhase_ == 2);
    // Noted at most once per command, as both flush and endCommand may check the same write. In
    // 16-bit, a write of three bytes ends in phase 1 and is noted.
    if (pixelCountNoted_ || wholePixels) {
        return;
    }
    pixelCountNoted_ = true;
    char text[128];
    std::snprintf(text, sizeof text,
                  "memory write of %u byte%s does not fit the %s pixel format (%u bytes per %s)",
                  dataBytes_, dataBytes_ == 1 ? "" : "s", formatName(pixelFormat_),
                  bytesPerPixelGroup(pixelFormat_),
                  pixelFormat_ == kPixelFormat12 ? "two pixels" : "pixel");
    addNote(ns, text);
}

// Lets callers outside the controller put a note among its own, with the same count, limit and
// listeners.
void PanelController::note(uint64_t ns, std::string_view text) {
    addNote(ns, text);
}

void PanelController::addNote(uint64_t ns, std::string_view text) {
    ++noteCount_;
    // The first kKeptNotes notes are stored; later ones still raise noteCount_ and reach the
    // listeners. The text may be a caller's local buffer, so it is copied here and is good for a
    // listener only during the call.
    if (notes_.size() < kKeptNotes) {
        notes_.emplace_back(text);
    }
    for (PanelListener* listener : listeners_) {
        listener->onNote(ns, text);
    }
}

// Null and repeated listeners are ignored, so each hears an event once. The pointers are not
// owned: a listener must be removed before it is destroyed, and not from inside a callback,
// because the loops that call it walk this same vector.
void PanelController::addListener(PanelListener* listener) {
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void PanelController::removeListener(PanelListener* listener) {
    std::erase(listeners_, listener);
}

Rgb666 PanelController::memory(unsigned column, unsigned row) const {
    // Coordinates are physical, with MADCTL already applied when the pixel was stored. Outside the
    // memory the answer is an empty cell.
    if (column >= kMemoryColumns || row >= kMemoryRows) {
        return {};
    }
    return memory_[row * kMemoryColumns + column];
}

uint8_t PanelController::cellFormat(unsigned column, unsigned row) const {
    if (column >= kMemoryColumns || row >= kMemoryRows) {
        return kPixelFormat18;
    }
    return cellFormat_[row * kMemoryColumns + column];
}

}  // namespace boardsim
