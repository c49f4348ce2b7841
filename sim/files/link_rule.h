// SPDX-License-Identifier: MIT
// Symbolic links met on the way to an output, followed only where the kernel's rule for sticky
// world-writable folders (such as /tmp) would follow them: in such a folder a link is followed
// only when its owner is the runner or the folder's owner. The rule holds whether or not the
// machine enforces it (fs.protected_symlinks), so that a run as root never writes through a link
// another user planted in a shared folder.
#pragma once

#include <string>

namespace boardsim {

// Whether every link on the way to path (its folders and its last name) may be followed. False
// with why filled for the first one that may not, or for too many links (a loop). A part of the
// path that does not exist ends the walk: nothing beyond it is a link yet.
bool linksMayBeFollowed(const std::string& path, std::string& why);

}  // namespace boardsim
