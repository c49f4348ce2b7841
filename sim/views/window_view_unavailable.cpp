// SPDX-License-Identifier: MIT
// The window in a build without SDL2.
#include "view.h"

namespace boardsim {

std::unique_ptr<LiveView> openWindowView(std::string& error) {
    error =
        "BOARDSIM_VIEW=window: this build has no window (SDL2 was not found when it was "
        "configured); install libsdl2-dev and build again, or use BOARDSIM_VIEW=terminal";
    return nullptr;
}

}  // namespace boardsim
