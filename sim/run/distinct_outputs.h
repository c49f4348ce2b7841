// SPDX-License-Identifier: MIT
// The files a run writes must be distinct: a trace written over the recording, or over a
// snapshot, leaves neither.
#pragma once

#include <string>

#include "settings.h"

namespace boardsim {

// Whether the trace, the recording and what the run writes in the output folder (report.txt and
// the snapshots, named NN-NAME.png) are distinct files. Two paths are the same file when they
// name it alike after normalisation or, where it exists, lead to the same file (a link, or one
// device such as /dev/stdout given twice). False with error ("VARIABLE: why") otherwise.
bool checkDistinctOutputs(const Settings& settings, std::string& error);

}  // namespace boardsim
