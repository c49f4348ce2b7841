// SPDX-License-Identifier: MIT
#include "machine_setup.h"

namespace doctor {

void setUpMachine() {}

bool machineRunEnded() {
    return false;
}

}  // namespace doctor
