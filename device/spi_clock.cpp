// SPDX-License-Identifier: MIT
#include "spi_clock.h"

#include "device_tree_model.h"

namespace spi_clock {

// Looks the model up while the local buffer behind its view still lives.
uint32_t coreHzOfThisMachine() {
    lcdboard::ModelBuffer model;
    return coreHzForModel(lcdboard::readDeviceTreeModel(model));
}

}  // namespace spi_clock
