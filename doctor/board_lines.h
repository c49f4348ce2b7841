// SPDX-License-Identifier: MIT
// The board's lines on the 40-pin header as the checks name them: the board's one table of its
// wiring (board_wiring.h), under the names the checks use.
#pragma once

#include "board_wiring.h"

namespace doctor {

using LineUse = lcdboard::LineUse;
using HeaderLine = lcdboard::BoardLine;
inline constexpr const auto& kHeaderLines = lcdboard::kBoardWiring;
using lcdboard::boardLine;

}  // namespace doctor
