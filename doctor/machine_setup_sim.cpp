// SPDX-License-Identifier: MIT
// The simulated board: a Raspberry Pi 4 with SPI on, as the kernel door shows it, its SPI driver
// holding the chip selects; the snapshots named after the test's stages unless
// BOARDSIM_STAGES names them.
#include <cstdlib>

#include "kernel_door.h"
#include "machine_setup.h"

namespace doctor {

void setUpMachine() {
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    kerneldoor::holdSpiChipSelects(layout);
    kerneldoor::install(layout);
    ::setenv("BOARDSIM_STAGES", "test-pattern,backlight-off,backlight-on,key-check", 0);
}

}  // namespace doctor
