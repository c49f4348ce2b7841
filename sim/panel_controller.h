// The panel's display controller: a MIPI-DBI controller with a 132 x 162 frame memory of
// 18-bit colour, fed byte by byte with the level of its data/command line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

inline constexpr unsigned kMemoryColumns = 132;
inline constexpr unsigned kMemoryRows = 162;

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
    virtual void onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                           uint32_t dataBytes) = 0;
    virtual void onResetPulse(uint64_t ns) = 0;
    // A protocol rule broken by the driver (timing, stray data, pixel format mismatch, ...).
    virtual void onNote(uint64_t ns, std::string_view text) = 0;
    // One pixel stored into frame memory (or dropped outside it).
    virtual void onPixel() {}
};

class PanelController {
  public:
    PanelController();

    // Power-on state: frame memory filled from a fixed seed, asleep, display off, MADCTL 0,
    // 18-bit pixels, full column and row ranges, reset line high.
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

    Rgb666 memory(unsigned column, unsigned row) const;
    uint8_t madctl() const;
    uint8_t pixelFormat() const;
    bool asleep() const;
    bool displayOn() const;
    const std::vector<std::string>& notes() const;

  private:
    std::array<Rgb666, kMemoryColumns * kMemoryRows> memory_{};
    std::vector<PanelListener*> listeners_;
    std::vector<std::string> notes_;
};

}  // namespace boardsim
