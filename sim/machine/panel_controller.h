// SPDX-License-Identifier: MIT
// The panel's display controller: a MIPI-DBI controller with a 132 x 162 frame memory of
// 18-bit colour, fed byte by byte with the level of its data/command line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

inline constexpr unsigned kMemoryColumns = 132;
inline constexpr unsigned kMemoryRows = 162;

// Pixel formats (the low three bits of the parameter of command 0x3A).
inline constexpr uint8_t kPixelFormat12 = 3;
inline constexpr uint8_t kPixelFormat16 = 5;
inline constexpr uint8_t kPixelFormat18 = 6;

// The commands the controller acts on; every other command is accepted and ignored.
namespace command {
inline constexpr uint8_t kSoftwareReset = 0x01;
inline constexpr uint8_t kSleepIn = 0x10;
inline constexpr uint8_t kSleepOut = 0x11;
inline constexpr uint8_t kDisplayOff = 0x28;
inline constexpr uint8_t kDisplayOn = 0x29;
inline constexpr uint8_t kColumnAddressSet = 0x2A;
inline constexpr uint8_t kRowAddressSet = 0x2B;
inline constexpr uint8_t kMemoryWrite = 0x2C;
inline constexpr uint8_t kMemoryAccessControl = 0x36;
inline constexpr uint8_t kPixelFormatSet = 0x3A;
}  // namespace command

// Bits of the memory access control byte (MADCTL).
inline constexpr uint8_t kMadctlRowOrder = 0x80;     // MY: physical rows reversed
inline constexpr uint8_t kMadctlColumnOrder = 0x40;  // MX: physical columns reversed
inline constexpr uint8_t kMadctlExchange = 0x20;     // MV: counters exchanged
inline constexpr uint8_t kMadctlBgr = 0x08;          // colours go to a BGR filter as sent

// A frame-memory cell: three 6-bit channels.
struct Rgb666 {
    uint8_t r, g, b;
    friend bool operator==(const Rgb666&, const Rgb666&) = default;
};

// Receives what the controller did, for the trace and the run report.
class PanelListener {
  public:
    virtual ~PanelListener() = default;
    // A command and its parameter bytes, once the next command (or flush) ends it. For a
    // memory write, parameters is empty and dataBytes counts the pixel bytes that followed.
    // For any other command dataBytes counts its parameter bytes; parameters holds the first
    // PanelController::kKeptParameters of them. Bytes that follow a flush are reported later
    // as a continuation: the same command again, starting at the first of those bytes.
    virtual void onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                           uint32_t dataBytes) = 0;
    // A hardware reset that took effect (the line went high after at least 10 us low).
    virtual void onResetPulse(uint64_t ns) = 0;
    // A protocol rule broken by the driver (timing, stray data, pixel format mismatch, ...).
    virtual void onNote(uint64_t ns, std::string_view text) = 0;
    // One pixel stored into frame memory (or dropped outside it).
    virtual void onPixel() {}
};

class PanelController {
  public:
    static constexpr std::size_t kKeptParameters = 64;
    // notes() keeps the first this many; noteCount() counts them all.
    static constexpr std::size_t kKeptNotes = 1000;
    static constexpr uint64_t kMinResetPulseNs = 10'000;
    static constexpr uint64_t kResetToCommandNs = 5'000'000;
    static constexpr uint64_t kResetToSleepOutNs = 120'000'000;
    static constexpr uint64_t kSleepOutToCommandNs = 5'000'000;
    static constexpr uint64_t kSleepInToCommandNs = 5'000'000;
    static constexpr uint64_t kSleepInToSleepOutNs = 120'000'000;

    PanelController();

    // Power-on state: frame memory filled from a fixed seed, asleep, display off, MADCTL 0,
    // 18-bit pixels, full column and row ranges, reset line high. Notes and counters start
    // afresh; listeners stay attached.
    void powerOn();

    // The reset line as driven by the board, at virtual time ns.
    void setResetLine(bool high, uint64_t ns);
    // One byte as the panel sampled it; data is the level of the data/command line.
    void receive(uint8_t byte, bool data, uint64_t ns);
    // A byte the panel could not sample (wrong SPI mode): recorded as a protocol note; the
    // corrupted byte still arrives through receive().
    void note(uint64_t ns, std::string_view text);
    // Ends the command in progress so that listeners see it (end of run, snapshot).
    void flush(uint64_t ns);

    void addListener(PanelListener* listener);
    void removeListener(PanelListener* listener);

    // A cell of frame memory; black outside the memory.
    Rgb666 memory(unsigned column, unsigned row) const;
    // The pixel format the cell was last written in (18-bit for the power-on content), so that
    // the glass can widen each channel from the bits that were actually sent.
    uint8_t cellFormat(unsigned column, unsigned row) const;
    uint8_t madctl() const { return madctl_; }
    uint8_t pixelFormat() const { return pixelFormat_; }
    bool asleep() const { return asleep_; }
    bool displayOn() const { return displayOn_; }
    const std::vector<std::string>& notes() const { return notes_; }
    uint64_t noteCount() const { return noteCount_; }

    // Totals since power-on: bytes received (also while in reset), pixels written (also those
    // dropped outside the memory).
    uint64_t bytesReceived() const { return bytesReceived_; }
    uint64_t pixelsWritten() const { return pixelsWritten_; }

  private:
    void restoreDefaults();
    void startCommand(uint8_t byte, uint64_t ns);
    void parameterByte(uint8_t byte);
    void pixelByte(uint8_t byte);
    void storePixel(Rgb666 colour);
    void endCommand(uint64_t ns);
    void reportCommand();
    void checkPixelCount(uint64_t ns);
    void addNote(uint64_t ns, std::string_view text);

    std::array<Rgb666, kMemoryColumns * kMemoryRows> memory_{};
    std::array<uint8_t, kMemoryColumns * kMemoryRows> cellFormat_{};
    std::vector<PanelListener*> listeners_;
    std::vector<std::string> notes_;
    uint64_t noteCount_ = 0;
    uint64_t bytesReceived_ = 0;
    uint64_t pixelsWritten_ = 0;

    // Settings a reset restores.
    uint8_t madctl_ = 0;
    uint8_t pixelFormat_ = kPixelFormat18;
    bool asleep_ = true;
    bool displayOn_ = false;
    uint32_t columnStart_ = 0, columnEnd_ = kMemoryColumns - 1;
    uint32_t rowStart_ = 0, rowEnd_ = kMemoryRows - 1;

    // The reset line and the times the timing rules count from.
    bool resetHigh_ = true;
    uint64_t resetLowSinceNs_ = 0;
    bool resetSeen_ = false;
    uint64_t resetNs_ = 0;
    bool sleepOutSeen_ = false;
    uint64_t sleepOutNs_ = 0;
    bool sleepInSeen_ = false;
    uint64_t sleepInNs_ = 0;
    // Each timing rule is noted once per reset, sleep-out or sleep-in, a stray run of bytes once.
    bool resetWaitNoted_ = false;
    bool sleepOutWaitNoted_ = false;
    bool sleepInWaitNoted_ = false;
    bool byteInResetNoted_ = false;
    bool strayDataNoted_ = false;

    // The command in progress.
    bool haveCommand_ = false;
    uint8_t command_ = 0;
    uint64_t commandStartNs_ = 0;
    uint32_t dataBytes_ = 0;      // data bytes since the command
    uint32_t reportedBytes_ = 0;  // of those, already reported by a flush
    bool reportPending_ = false;  // something to report at the next end or flush
    std::array<uint8_t, kKeptParameters> parameters_{};
    bool pixelCountNoted_ = false;

    // The memory write in progress: the counters and a pixel being assembled.
    bool writingMemory_ = false;
    uint32_t column_ = 0, row_ = 0;
    uint8_t pixelPhase_ = 0;
    std::array<uint8_t, 2> pixelBytes_{};
};

}  // namespace boardsim
