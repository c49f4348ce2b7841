// SPDX-License-Identifier: MIT
// The SoC's SPI0 controller as it acts on the wire: settings, byte timing, bit order and the
// clock edge the panel samples on.
#pragma once

#include <array>
#include <cstdint>

namespace boardsim {

inline constexpr uint64_t kCoreClockHz = 250'000'000;
// The panel controller's rated serial write cycle: one bit per 66 ns at the fastest (15.15 MHz).
inline constexpr uint64_t kPanelWriteCycleNs = 66;

// Chip select numbering of the library: 0 = CE0, 1 = CE1, 2 = none, 3 = both.
inline constexpr uint8_t kChipSelectNone = 2;
inline constexpr uint8_t kChipSelectBoth = 3;

class Spi0 {
  public:
    // Controller reset by spi_begin: mode 0, chip select 0, all polarities active low. The
    // clock divider register is left as it is.
    void begin() {
        started_ = true;
        setDataMode(0);
        chipSelect_ = 0;
        activeHigh_.fill(false);
    }
    void end() { started_ = false; }
    bool started() const { return started_; }

    // Bit order is the library's own (it reverses bytes in software): 0 LSB first, 1 MSB first.
    void setBitOrder(uint8_t order) { lsbFirst_ = order == 0; }
    void setDataMode(uint8_t mode) {
        mode_ = mode & 0x03;
        wrongEdgeNoted_ = false;
    }
    uint8_t dataMode() const { return mode_; }
    void setClockDivider(uint16_t divider) {
        divider_ = divider;
        byteNs_ = byteNsAt(divider);
        fastClockNoted_ = false;
    }
    uint16_t clockDivider() const { return divider_; }
    void chipSelect(uint8_t cs) { chipSelect_ = cs; }
    void setChipSelectPolarity(uint8_t cs, bool activeHigh) {
        if (cs == kChipSelectBoth) {
            activeHigh_[0] = activeHigh_[1] = activeHigh;
        } else if (cs < activeHigh_.size()) {
            activeHigh_[cs] = activeHigh;
        }
    }

    // Time on the wire for one byte: eight periods of the divided core clock (a divider of 0
    // divides by 65536).
    uint64_t byteNs() const { return byteNs_; }
    static constexpr uint64_t byteNsAt(uint16_t divider) {
        const uint64_t periods = divider == 0 ? 65536 : divider;
        return 8 * periods * 1'000'000'000 / kCoreClockHz;
    }

    // The level the controller puts on CE0 during a transfer: low when CE0 is selected and
    // active low, or when it is deselected but active high.
    bool ce0LowDuringTransfer() const {
        const bool selected = chipSelect_ == 0 || chipSelect_ == kChipSelectBoth;
        return selected != activeHigh_[0];
    }

    // Modes 1 and 2 change data on the edge the panel samples on.
    bool wrongEdge() const { return mode_ == 1 || mode_ == 2; }

    // The byte as the panel samples it.
    uint8_t onWire(uint8_t byte) {
        uint8_t wire = lsbFirst_ ? reverse(byte) : byte;
        if (wrongEdge()) {
            // Sampling one half period early: each bit arrives one place late, the first being
            // whatever the line still held from the previous byte.
            const uint8_t shifted = static_cast<uint8_t>((lastBit_ << 7) | (wire >> 1));
            lastBit_ = wire & 1u;
            wire = shifted;
        }
        return wire;
    }

    // A clock period shorter than the panel's rated write cycle (a divider of 16 or less: 64 ns).
    bool aboveRatedClock() const { return byteNs_ < 8 * kPanelWriteCycleNs; }
    // True once per divider setting: the first byte above the rated clock is worth a note.
    bool takeFastClockNote() {
        const bool first = !fastClockNoted_;
        fastClockNoted_ = true;
        return first;
    }

    // True once per mode setting: the first corrupted byte is worth a protocol note.
    bool takeWrongEdgeNote() {
        const bool first = !wrongEdgeNoted_;
        wrongEdgeNoted_ = true;
        return first;
    }

    static constexpr uint8_t reverse(uint8_t byte) {
        uint8_t reversed = 0;
        for (int i = 0; i < 8; ++i) {
            reversed = static_cast<uint8_t>((reversed << 1) | ((byte >> i) & 1u));
        }
        return reversed;
    }

  private:
    bool started_ = false;
    bool lsbFirst_ = false;
    uint8_t mode_ = 0;
    uint16_t divider_ = 0;
    uint64_t byteNs_ = byteNsAt(0);
    uint8_t chipSelect_ = 0;
    std::array<bool, 3> activeHigh_{};
    uint8_t lastBit_ = 0;
    bool wrongEdgeNoted_ = false;
    bool fastClockNoted_ = false;
};

static_assert(Spi0::byteNsAt(128) == 4096 && Spi0::byteNsAt(0) == 2'097'152);

}  // namespace boardsim
