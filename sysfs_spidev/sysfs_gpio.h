// SPDX-License-Identifier: MIT
// GPIO lines through the kernel's sysfs files under /sys/class/gpio. Each call opens one file,
// writes or reads it once and closes it again; the module keeps no state and prints nothing.
// Pins are the kernel's GPIO numbers. Failures are reported as -1.
#pragma once

inline constexpr int SYSFS_GPIO_IN = 0;   // direction argument: input
inline constexpr int SYSFS_GPIO_OUT = 1;  // direction argument: output (any value but 0)
inline constexpr int SYSFS_GPIO_LOW = 0;
inline constexpr int SYSFS_GPIO_HIGH = 1;  // level argument: high (any value but 0)

// Makes the line's files appear. 0 when the line is exported, also when it already was;
// -1 when the control file cannot be opened, the kernel refuses the line, or the pin has more
// than three characters (1000 and above, below -99).
int SYSFS_GPIO_Export(int pin);

// Removes the line's files. 0 once the control file was opened, whatever the kernel answered;
// -1 when it cannot be opened or the pin has more than three characters.
int SYSFS_GPIO_Unexport(int pin);

// 0 selects input, every other value output. 0 on success, -1 on failure.
int SYSFS_GPIO_Direction(int pin, int direction);

// The level as the kernel reports it (0 or 1), or -1 on failure.
int SYSFS_GPIO_Read(int pin);

// 0 drives the line low, every other value high. 0 on success, -1 on failure.
int SYSFS_GPIO_Write(int pin, int level);
