// SPDX-License-Identifier: MIT
// The door the key events reach the simulated board through, as each test binary links it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board.h"
#include "key_script.h"
#include "panel_bring_up.h"

namespace keystest {

// A fresh machine with the panel brought up in the board's upright way, the settings' key
// script waiting for the first read of an input; the door's own state fresh too.
void freshBoard(const boardsim::Settings& settings);
// The library closed (the door's descriptors released).
void closeBoard();
// How late an event may be taken after the moment the debounce rule gives: the kernel's edges
// come on time; read inputs are seen at the next reading and taken at the reading after the
// debounce time.
uint64_t lateness();
// Whether the inputs come as the kernel's edges through this door (or are read one by one).
bool hasEdges();

// The quiet settings with this key script.
inline boardsim::Settings withScript(const char* text) {
    boardsim::Settings settings = testsupport::quietSettings();
    std::string error;
    EXPECT_TRUE(boardsim::parseKeyScript(text, settings.keys, error)) << error;
    return settings;
}

// When the key script began: the program's first read of an input.
inline uint64_t scriptStartNs() {
    for (const boardsim::Snapshot& snapshot : boardsim::snapshots()) {
        if (snapshot.kind == boardsim::SnapshotKind::FirstInputRead) {
            return snapshot.ns;
        }
    }
    ADD_FAILURE() << "no input was read";
    return 0;
}

}  // namespace keystest
