// SPDX-License-Identifier: MIT
// The simulator's own messages, apart from what the program prints.
#pragma once

#include <string_view>

namespace boardsim {

// "boardsim: " and the text, one line on standard error.
void message(std::string_view text);

}  // namespace boardsim
