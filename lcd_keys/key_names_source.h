// SPDX-License-Identifier: MIT
// What lcd_keys/key_names.cmake has the compiler read to list the key names.
#include <linux/input-event-codes.h>
