// SPDX-License-Identifier: MIT
#include "lcd_keys.h"

// Hands the arguments to run() and exits with its status.
int main(int argc, char** argv) {
    return lcdkeys::run(argc, argv);
}
