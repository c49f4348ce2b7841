// SPDX-License-Identifier: MIT
// The SPI clock of the SoC's controller (the register backend, the simulated board): SCLK is
// the SoC's core clock divided by an even divider, and the core clock depends on the Raspberry
// Pi model. The kernel backend leaves the dividing to the kernel's SPI driver.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace spi_clock {

// The core clock when the model is not one of the table's (also on a PC): the first Pi's.
inline constexpr uint32_t kDefaultCoreHz = 250'000'000;

struct ModelCore {
    std::string_view name;  // found anywhere in the device tree's model string
    uint32_t coreHz;
};
// Longer names first where one contains another ("Pi 3" in "Compute Module 3").
inline constexpr std::array<ModelCore, 7> kModelCores{{
    {"Raspberry Pi 400", 500'000'000},
    {"Raspberry Pi 4", 500'000'000},
    {"Compute Module 4", 500'000'000},
    {"Raspberry Pi Zero", 400'000'000},  // the Zero, Zero W and Zero 2 W
    {"Raspberry Pi 3", 400'000'000},
    {"Compute Module 3", 400'000'000},
    {"Raspberry Pi", kDefaultCoreHz},
}};

// The core clock of the model the device tree names (e.g. "Raspberry Pi 4 Model B Rev 1.4").
constexpr uint32_t coreHzForModel(std::string_view model) {
    for (const ModelCore& entry : kModelCores) {
        if (model.find(entry.name) != std::string_view::npos) {
            return entry.coreHz;
        }
    }
    return kDefaultCoreHz;
}

// The controller divides by an even number from 2 to 65534; 0 divides by 65536, its slowest.
inline constexpr uint32_t kSlowestDivisor = 65536;

// The divider register value for the fastest rate at or below hz; the slowest (0) when even
// that is faster than hz.
constexpr uint16_t dividerFor(uint32_t hz, uint32_t coreHz) {
    if (hz == 0) {
        return 0;
    }
    uint64_t divisor = (static_cast<uint64_t>(coreHz) + hz - 1) / hz;  // core / divisor <= hz
    divisor += divisor % 2;                                            // even
    if (divisor < 2) {
        divisor = 2;
    }
    return divisor >= kSlowestDivisor ? 0 : static_cast<uint16_t>(divisor);
}

constexpr uint32_t rateAt(uint16_t divider, uint32_t coreHz) {
    return coreHz / (divider == 0 ? kSlowestDivisor : divider);
}

// The core clock of the model this machine's device tree names; kDefaultCoreHz on a PC.
uint32_t coreHzOfThisMachine();

// The divider the board starts at: 1.953125 MHz where the core clock runs at 250 MHz.
inline constexpr uint16_t kBoardDivider = 128;
inline constexpr uint32_t kBoardRateHz = kDefaultCoreHz / kBoardDivider;

static_assert(dividerFor(1'953'125, kDefaultCoreHz) == 128);
static_assert(dividerFor(15'625'000, kDefaultCoreHz) == 16 &&
              dividerFor(15'600'000, kDefaultCoreHz) == 18);

}  // namespace spi_clock
