// SPDX-License-Identifier: MIT
// Compares two pictures of the glass and names the pixels that differ.
#pragma once

#include <string>

#include "glass.h"

namespace testsupport {

// Empty when the images are equal; otherwise how many pixels differ and the first few of them,
// each with its position and both colours.
std::string describeDifference(const boardsim::GlassImage& got, const boardsim::GlassImage& want);

}  // namespace testsupport
