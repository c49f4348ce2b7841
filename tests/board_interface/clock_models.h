// SPDX-License-Identifier: MIT
// The Raspberry Pi models the clock is checked on, as the kernel door shows them: the device
// tree's model and compatible list, and the header's GPIO chip.
#pragma once

#include <string>
#include <vector>

#include "kernel_door.h"

namespace clocktest {

struct Model {
    const char* name;
    kerneldoor::Layout layout;
};

inline kerneldoor::Layout piLayout(const char* chipLabel, const std::string& model,
                                   const std::string& compatible) {
    kerneldoor::Layout layout{.chips = {{0, chipLabel, 54, true}}};
    layout.system = kerneldoor::raspberryPiSystem(model, compatible);
    return layout;
}

inline std::vector<Model> models() {
    using namespace std::string_literals;
    return {
        {"Pi2", piLayout("pinctrl-bcm2835", "Raspberry Pi 2 Model B Rev 1.1",
                         "raspberrypi,2-model-b\0brcm,bcm2836\0"s)},
        {"Pi3", piLayout("pinctrl-bcm2835", "Raspberry Pi 3 Model B Plus Rev 1.3",
                         "raspberrypi,3-model-b-plus\0brcm,bcm2837\0"s)},
        {"Pi4", kerneldoor::pi4Layout()},
        {"Zero2W", piLayout("pinctrl-bcm2835", "Raspberry Pi Zero 2 W Rev 1.0",
                            "raspberrypi,model-zero-2-w\0brcm,bcm2837\0"s)},
        {"Pi5", kerneldoor::pi5Layout()},
    };
}

}  // namespace clocktest
