// SPDX-License-Identifier: MIT
// The program's standard streams: a closed one is held by /dev/null opened for reading, so that
// no node the checks open takes its number and a write to it fails as it should; and whether
// the main output was written whole.
#pragma once

namespace doctor {

void holdStandardStreams();

// Flushes standard output; false, after a message on standard error, when a write to it failed.
// Called right after the last write, whose errno says why.
bool standardOutputWritten();

}  // namespace doctor
