// SPDX-License-Identifier: MIT
// The glass as text on a terminal with 24-bit colour: one text column per glass column and one
// text row per two glass rows, each cell an upper-half block whose foreground is the upper
// pixel and whose background the lower one. Only cells that changed since the last drawing
// are sent again. Below the glass stands one status line.
#pragma once

#include <string>
#include <string_view>

#include "glass.h"

namespace boardsim {

inline constexpr unsigned kTerminalGlassRows = kGlassHeight / 2;
// Rows the whole view needs: the glass and its status line.
inline constexpr unsigned kTerminalViewRows = kTerminalGlassRows + 1;

class TerminalScreen {
  public:
    // The bytes that bring a terminal of columns x rows from what this screen drew before to
    // glass with the status line below it; everything is drawn afresh when full is set or the
    // size changed. What does not fit is left out, and the status line says so.
    std::string draw(const GlassImage& glass, std::string_view status, unsigned columns,
                     unsigned rows, bool full);

  private:
    GlassImage shown_{};
    std::string shownStatus_;
    unsigned columns_ = 0;
    unsigned rows_ = 0;
    bool drawn_ = false;
};

}  // namespace boardsim
