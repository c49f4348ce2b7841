// SPDX-License-Identifier: MIT
// The simulated board's settings, read from the environment once when the library starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "key_script.h"
#include "stage_names.h"

namespace boardsim {

enum class View { None, Window, Terminal };

struct Settings {
    std::string out = "sim-out";  // folder for snapshots, trace and report; empty: write no files
    KeyScript keys = defaultKeyScript();
    std::optional<uint64_t> endMs;  // BOARDSIM_END as given
    std::string trace;              // trace file; empty: none
    bool root = true;
    bool failInit = false;
    bool realtime = false;
    View view = View::None;
    std::string record;  // GIF file; empty: none
    StageNames stages;   // the demonstration's unless BOARDSIM_STAGES names them

    // When the run ends, in ms after the first read of an input pin; none while a view is up
    // and no end was given (closing the view ends the run then).
    std::optional<uint64_t> runEndMs() const;
};

// Looks up one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads every BOARDSIM_ variable. On a malformed value returns false with error naming the
// variable and what is wrong; settings is then unchanged.
bool readSettings(const EnvironmentLookup& lookup, Settings& settings, std::string& error);

}  // namespace boardsim
