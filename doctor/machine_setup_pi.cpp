// SPDX-License-Identifier: MIT
#include "machine_setup.h"

namespace doctor {

void setUpMachine() {}

}  // namespace doctor
