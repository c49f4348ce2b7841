// SPDX-License-Identifier: MIT
// A canvas compared with its golden PNG in tests/media/golden/; with LCD_UPDATE_TEXT_GOLDENS=1
// in the environment the golden is written anew from the canvas first (after an intended
// change: look at the new PNGs before committing them).
#pragma once

#include <string>

#include "LCD_Canvas.h"

namespace mediatest {

// Adds a failure naming the pixels that differ (how many, the first few with both colours), or
// the golden that cannot be read.
void expectGolden(const Canvas& canvas, const std::string& name);

}  // namespace mediatest
