// SPDX-License-Identifier: MIT
// lcd-keys: the board's eight inputs as a keyboard of the Linux input core, until a signal ends
// it (see docs/man/lcd-keys.1).
#pragma once

namespace lcdkeys {

// The whole program: its options, the inputs, the device, the events. The exit status: 0 after
// a signal ended it, 1 when the board or the device could not be had, 2 for wrong options.
int run(int argc, char** argv);

}  // namespace lcdkeys
