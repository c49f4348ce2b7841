// SPDX-License-Identifier: MIT
// A live view of the simulated board: shows the glass and takes a person's key presses.
#pragma once

#include <bitset>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "glass.h"
#include "wiring.h"

namespace boardsim {

// One bit per input, by its index in kInputLines.
using InputSet = std::bitset<kInputLines.size()>;

// What a person does with a view.
struct ViewInput {
    InputSet held;        // the inputs the person holds now
    bool closed = false;  // the person closed the view: the run is to end
};

class LiveView {
  public:
    virtual ~LiveView() = default;
    // How often the view wants to be redrawn.
    virtual std::chrono::milliseconds refreshInterval() const = 0;
    // Draws the glass and which inputs are held (by the person or a key script) and takes
    // what the person did since the last call.
    virtual ViewInput refresh(const GlassImage& glass, InputSet held) = 0;
};

// The view on the process's controlling terminal; null with error filled when there is none.
std::unique_ptr<LiveView> openTerminalView(std::string& error);
// The window; null with error filled when it cannot open (or this build has no window).
std::unique_ptr<LiveView> openWindowView(std::string& error);

}  // namespace boardsim
