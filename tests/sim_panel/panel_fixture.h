// SPDX-License-Identifier: MIT
// Drives the panel controller the way the board does, on a virtual clock of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "panel_controller.h"
#include "png_file.h"
#include "virtual_time.h"

namespace boardsim::testing {

// About one SPI byte at the program's clock divider.
inline constexpr uint64_t kByteNs = 4'000;

// Public, so that table rows can carry steps to run on it.
class PanelFixture : public ::testing::Test {
  public:
    // Heap allocated: the controller holds the whole frame memory.
    std::unique_ptr<PanelController> owned = std::make_unique<PanelController>();
    PanelController& panel = *owned;
    uint64_t ns = 0;

    void waitMs(uint64_t ms) { ns += ms * kNsPerMs; }

    void resetPulse(uint64_t lowNs = kNsPerMs) {
        panel.setResetLine(false, ns);
        ns += lowNs;
        panel.setResetLine(true, ns);
    }

    void command(uint8_t byte, std::initializer_list<uint8_t> parameters = {}) {
        send(byte, false);
        for (uint8_t parameter : parameters) {
            send(parameter, true);
        }
    }

    void data(std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) {
            send(byte, true);
        }
    }

    void send(uint8_t byte, bool isData) {
        panel.receive(byte, isData, ns);
        ns += kByteNs;
    }

    // Reset, pixel format and MADCTL, then awake with the display on, keeping every wait.
    void bringUp(uint8_t madctl, uint8_t pixelFormat = kPixelFormat16) {
        resetPulse();
        waitMs(100);
        command(command::kPixelFormatSet, {pixelFormat});
        command(command::kMemoryAccessControl, {madctl});
        waitMs(200);
        command(command::kSleepOut);
        waitMs(120);
        command(command::kDisplayOn);
    }

    // Counter ranges (inclusive) and the start of a memory write.
    void window(unsigned xs, unsigned ys, unsigned xe, unsigned ye) {
        command(command::kColumnAddressSet, {hi(xs), lo(xs), hi(xe), lo(xe)});
        command(command::kRowAddressSet, {hi(ys), lo(ys), hi(ye), lo(ye)});
        command(command::kMemoryWrite);
    }

    void pixels565(uint16_t colour, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            data({hi(colour), lo(colour)});
        }
    }

    // An 18-bit pixel whose memory cell reads back as exactly {r, g, b}.
    void pixel666(Rgb666 colour) {
        data({static_cast<uint8_t>(colour.r << 2), static_cast<uint8_t>(colour.g << 2),
              static_cast<uint8_t>(colour.b << 2)});
    }

    // The whole frame memory in one 16-bit colour, MADCTL 0; settings stay as they were set.
    void fillMemory(uint16_t colour) {
        const uint8_t madctl = panel.madctl();
        command(command::kMemoryAccessControl, {0});
        window(0, 0, kMemoryColumns - 1, kMemoryRows - 1);
        pixels565(colour, kMemoryColumns * kMemoryRows);
        command(command::kMemoryAccessControl, {madctl});
    }

    std::vector<Rgb666> memorySnapshot() const { return memoryOf(panel); }

    // Row by row, as the controller lays it out.
    static std::vector<Rgb666> memoryOf(const PanelController& controller) {
        std::vector<Rgb666> cells;
        for (unsigned row = 0; row < kMemoryRows; ++row) {
            for (unsigned column = 0; column < kMemoryColumns; ++column) {
                cells.push_back(controller.memory(column, row));
            }
        }
        return cells;
    }

    static uint8_t hi(unsigned value) { return static_cast<uint8_t>(value >> 8); }
    static uint8_t lo(unsigned value) { return static_cast<uint8_t>(value); }
};

}  // namespace boardsim::testing
