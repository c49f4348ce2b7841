// SPDX-License-Identifier: MIT
// What the program does to the machine before it checks it: nothing on a Pi; on the simulated
// board, the kernel door is given a healthy Raspberry Pi and the run its stage names.
#pragma once

namespace doctor {

void setUpMachine();
// Whether the machine's run is over while the program still runs: never on a Pi; on the
// simulated board, once its end time or an ending signal has come.
bool machineRunEnded();

}  // namespace doctor
