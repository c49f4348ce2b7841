// SPDX-License-Identifier: MIT
#include "message.h"

#include <cstdio>

namespace boardsim {

// Passes the length to fprintf because a string_view need not end in a null.
void message(std::string_view text) {
    std::fprintf(stderr, "boardsim: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace boardsim
