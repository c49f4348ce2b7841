// SPDX-License-Identifier: MIT
// Test mounts happen in a mount namespace of the test process's own, so that nobody else sees
// them and they vanish with the process.
#pragma once

#include <string>

// Moves this process into a private mount namespace (once; later calls repeat the first
// answer). Must run before the process starts a thread. Returns "" on success, otherwise why
// it cannot.
std::string EnterPrivateMountNamespace();
