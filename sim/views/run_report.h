// SPDX-License-Identifier: MIT
// The run report: panel traffic per stage of a run (bytes, commands, pixels written, virtual
// time, and the time those bytes take on the wire), the protocol notes, and the totals.
//
// The report listens to the panel. A stage is announced by the moment it begins (a snapshot,
// a key press, the panel switched on) and takes every command that starts from then on. Its
// virtual time runs from its first command to the first command of the next stage, so a
// pause counts to the stage before it; the first stage starts with the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panel_controller.h"
#include "spi0.h"

namespace boardsim {

// The controller's fastest serial clock: one bit per 66 ns.
inline constexpr uint64_t kFastestBitNs = kPanelWriteCycleNs;
// Wire time of bytes at an SPI clock divider (0 counts as 65536, as on the SoC), as SPI0 takes it.
uint64_t busNs(uint64_t bytes, uint32_t clockDivider);

class RunReport : public PanelListener {
  public:
    static constexpr std::size_t kKeptNotes = 200;

    // clockDivider tells the SPI clock divider in force; it prices each command's bytes.
    explicit RunReport(std::function<uint32_t()> clockDivider);

    // The run starts at ns with its first stage.
    void start(std::string_view name, uint64_t ns);
    // The named stage begins with the first command that starts at or after ns. Stages are
    // announced in the order of their times. A stage that follows a pause (or the first read of
    // an input) is one only with a command of its own: announced after the last command, it
    // gives no row, and the time to the end counts to the stage before it, as a pause does.
    enum class Until : uint8_t { TheEnd, ItsFirstCommand };
    void announceStage(std::string_view name, uint64_t ns, Until needs = Until::TheEnd);
    // The named stage begins with the command after the first one with this code (e.g. the
    // panel switched on).
    void announceStageAfter(uint8_t command, std::string_view name);
    // The run is over at ns; nothing more is counted.
    void finish(uint64_t ns);

    std::string text() const;

    void onCommand(uint64_t startNs, uint8_t command, std::span<const uint8_t> parameters,
                   uint32_t dataBytes) override;
    void onResetPulse(uint64_t) override {}
    void onNote(uint64_t ns, std::string_view text) override;
    void onPixel() override { ++pixelsSinceCommand_; }

  private:
    struct Stage {
        std::string name;
        uint64_t startNs = 0;
        uint64_t bytes = 0;
        uint64_t commands = 0;
        uint64_t pixels = 0;
        uint64_t busNs = 0;
        uint64_t fastestNs = 0;
    };
    struct Announced {
        std::string name;
        uint64_t ns;
        Until needs;
    };
    void beginAnnounced(uint64_t commandNs);
    void beginStage(std::string name, uint64_t ns);

    std::function<uint32_t()> clockDivider_;
    std::vector<Stage> stages_;
    std::vector<Announced> announced_;  // not begun yet, in order
    bool awaitingCommand_ = false;
    uint8_t awaitedCommand_ = 0;
    std::string afterCommandStage_;
    bool afterCommandDue_ = false;
    bool finished_ = false;
    uint64_t endNs_ = 0;
    uint64_t pixelsSinceCommand_ = 0;
    std::vector<std::pair<uint64_t, std::string>> notes_;
    uint64_t noteCount_ = 0;
};

}  // namespace boardsim
