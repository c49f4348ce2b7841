// SPDX-License-Identifier: MIT
// The simulated board as a backend: the machine directly, with the run around it (settings, key
// script, snapshots, trace, report), as the front door reaches it through the bcm2835
// functions. The machine sees the same calls as from the register backend over the front door,
// so a program's outputs are the same either way; the simulated board needs no root rights.
#pragma once

#include <vector>

#include "board_interface.h"

namespace boardsim {

class SimBackend final : public lcdboard::Board {
  public:
    SimBackend() = default;
    ~SimBackend() override = default;

    const char* name() const override { return "sim"; }
    lcdboard::BoardError open(lcdboard::BoardLines lines) override;
    void close() override;
    bool isOpen() const override { return open_; }
    lcdboard::BoardError setDirection(uint16_t gpio, bool output) override;
    lcdboard::BoardError setLine(uint16_t gpio, uint8_t level) override;
    lcdboard::BoardError readLine(uint16_t gpio, bool& high) override;
    lcdboard::BoardError setSpiClockHz(uint32_t hz, uint32_t& setHz) override;
    lcdboard::BoardError write(lcdboard::DataCommand level, const uint8_t* bytes,
                               std::size_t length) override;
    lcdboard::BoardError sleepMs(uint32_t ms) override;
    uint64_t nowNs() override;
    bool hasEdges() const override { return false; }
    lcdboard::BoardError watchEdges(const uint16_t* gpios, std::size_t count,
                                    uint32_t debounceUs) override;
    lcdboard::BoardError waitEdges(lcdboard::Edge* edges, std::size_t max, int timeoutMs,
                                   std::size_t& count) override;
    void unwatchEdges() override {}

  private:
    bool open_ = false;
    lcdboard::DataCommand dataCommand_ = lcdboard::DataCommand::AsIs;
    std::vector<uint8_t> scratch_;  // where the zeros the panel sends back land
};

}  // namespace boardsim
