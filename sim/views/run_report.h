// The run report: panel traffic per stage of a run (bytes, commands, pixels written, virtual
// time, and the time those bytes take on the wire), the protocol notes, and the totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panel_controller.h"

namespace boardsim {

// The panel's totals since power-on at one moment of the run.
struct TrafficCount {
    uint64_t bytes = 0;
    uint64_t commands = 0;
    uint64_t pixels = 0;
};

// The controller's fastest serial clock: one bit per 66 ns.
inline constexpr uint64_t kFastestBitNs = 66;
// SPI0 runs from the 250 MHz core clock: one clock period is divider x 4 ns.
inline constexpr uint64_t kCoreClockPeriodNs = 4;

// Wire time of bytes at an SPI clock divider (0 counts as 65536, as on the SoC).
uint64_t busNs(uint64_t bytes, uint32_t clockDivider);

class RunReport : public PanelListener {
  public:
    static constexpr std::size_t kKeptNotes = 200;

    // Ends the stage in progress and starts the named one at ns. counts are the panel's totals
    // at that moment; clockDivider is the SPI clock divider in force, which prices the bytes of
    // the stage that ends.
    void beginStage(std::string_view name, uint64_t ns, TrafficCount counts, uint32_t clockDivider);
    // Ends the last stage and the run.
    void finish(uint64_t ns, TrafficCount counts, uint32_t clockDivider);

    std::string text() const;
    // Writes text() to path; false with error filled when the file cannot be written.
    bool write(const std::string& path, std::string& error) const;

    void onCommand(uint64_t, uint8_t, std::span<const uint8_t>, uint32_t) override {}
    void onResetPulse(uint64_t) override {}
    void onNote(uint64_t ns, std::string_view text) override;

  private:
    struct Stage {
        std::string name;
        uint64_t startNs = 0;
        uint64_t endNs = 0;
        TrafficCount start;
        TrafficCount end;
        uint32_t clockDivider = 0;
    };
    void closeStage(uint64_t ns, TrafficCount counts, uint32_t clockDivider);

    std::vector<Stage> stages_;
    bool open_ = false;
    bool finished_ = false;
    uint64_t endNs_ = 0;
    std::vector<std::pair<uint64_t, std::string>> notes_;
    uint64_t noteCount_ = 0;
};

}  // namespace boardsim
