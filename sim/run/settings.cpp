// SPDX-License-Identifier: MIT
#include "settings.h"

#include <algorithm>
#include <string_view>

#include "quoted.h"

namespace boardsim {

namespace {

// Fills a copy of the settings from the BOARDSIM_ variables and hands it over only after every
// check has passed, so a failed read changes nothing. Order matters: the view is read after the
// flags and the keys, because what it changes depends on whether those were given, and presses are
// compared with the end once both are known. From the result, runEndMs works out when the run
// stops.
constexpr uint64_t kEndAfterLastReleaseMs = 300;

bool parseFlag(std::string_view text, bool& flag) {
    if (text == "0" || text == "1") {
        flag = text == "1";
        return true;
    }
    return false;
}

}  // namespace

// A given end wins, even with a view up. Otherwise the latest release counts, not the last entry,
// since an early press may outlast a later one: 300+1000 and 800+200 release at 1300 and 1000, so
// the run ends at 1600. With no presses it ends at 0, on the first input read.
std::optional<uint64_t> Settings::runEndMs() const {
    if (endMs) {
        return endMs;
    }
    if (view != View::None) {
        return std::nullopt;
    }
    uint64_t lastRelease = 0;
    for (const KeyPress& press : keys) {
        lastRelease = std::max(lastRelease, press.releaseMs());
    }
    return keys.empty() ? 0 : lastRelease + kEndAfterLastReleaseMs;
}

bool readSettings(const EnvironmentLookup& lookup, Settings& settings, std::string& error) {
    Settings read = settings;
    const auto fail = [&error](std::string_view name, const std::string& what) {
        error = std::string(name) + ": " + what;
        return false;
    };
    // Keeps unset apart from set but empty: an empty BOARDSIM_KEYS means no presses, an unset one
    // leaves the script as it was.
    const auto value = [&lookup](const char* name) -> std::optional<std::string_view> {
        const char* text = lookup(name);
        return text ? std::optional<std::string_view>(text) : std::nullopt;
    };

    if (auto out = value("BOARDSIM_OUT")) {
        // An empty folder in Settings means no files, so an empty variable is refused instead of
        // switching them off.
        if (out->empty()) {
            return fail("BOARDSIM_OUT", "is empty; expected a folder");
        }
        read.out = *out;
    }
    const std::optional<std::string_view> keys = value("BOARDSIM_KEYS");
    if (keys) {
        std::string why;
        if (!parseKeyScript(*keys, read.keys, why)) {
            return fail("BOARDSIM_KEYS", why);
        }
    }
    if (auto end = value("BOARDSIM_END")) {
        read.endMs = parseMilliseconds(*end);
        if (!read.endMs) {
            return fail("BOARDSIM_END", quoted(*end) +
                                            " is not a whole number of milliseconds from 0 to " +
                                            std::to_string(kMaxScriptMs));
        }
    }
    if (auto trace = value("BOARDSIM_TRACE")) {
        if (trace->empty()) {
            return fail("BOARDSIM_TRACE", "is empty; expected a file");
        }
        read.trace = *trace;
    }
    const struct {
        const char* name;
        bool* flag;
    } flags[] = {{"BOARDSIM_ROOT", &read.root},
                 {"BOARDSIM_FAIL_INIT", &read.failInit},
                 {"BOARDSIM_REALTIME", &read.realtime}};
    bool realtimeGiven = false;
    // The pointers lead into the copy, so a flag parsed before a later failure never reaches the
    // caller.
    for (const auto& [name, flag] : flags) {
        if (auto text = value(name)) {
            if (!parseFlag(*text, *flag)) {
                return fail(name, quoted(*text) + " is neither 0 nor 1");
            }
            // True even when the value given is 0, so that a view does not turn real time back on.
            realtimeGiven = realtimeGiven || flag == &read.realtime;
        }
    }
    if (auto view = value("BOARDSIM_VIEW")) {
        if (*view == "window") {
            read.view = View::Window;
        } else if (*view == "terminal") {
            read.view = View::Terminal;
        } else {
            return fail("BOARDSIM_VIEW", quoted(*view) + " is neither window nor terminal");
        }
        // Watching goes at the pace of the wall clock unless asked otherwise, and the person
        // watching presses the keys unless a script is given.
        read.realtime = realtimeGiven ? read.realtime : true;
        if (!keys) {
            read.keys.clear();
        }
    }
    if (auto record = value("BOARDSIM_RECORD")) {
        // Longer than four characters, so a bare ".gif" is refused; the ending must be in lower
        // case.
        if (record->size() <= 4 || !record->ends_with(".gif")) {
            return fail("BOARDSIM_RECORD", quoted(*record) + " does not name a .gif file");
        }
        read.record = *record;
    }
    if (auto stages = value("BOARDSIM_STAGES")) {
        std::string why;
        if (!parseStageNames(*stages, read.stages, why)) {
            return fail("BOARDSIM_STAGES", why);
        }
    }
    // A press of one's script that the run's end comes before could never be played. (An end
    // alone cuts the default script short: that is what it is for.)
    if (keys && read.endMs) {
        for (const KeyPress& press : read.keys) {
            // Only the start counts: with an end of 500, a press at 499 passes even if its release
            // comes later, and one at 500 fails.
            if (press.startMs >= *read.endMs) {
                return fail("BOARDSIM_KEYS", "the press " +
                                                 quoted(std::string(kInputLines[press.input].name) +
                                                        "@" + std::to_string(press.startMs) + "+" +
                                                        std::to_string(press.holdMs)) +
                                                 " starts at or after BOARDSIM_END (" +
                                                 std::to_string(*read.endMs) + " ms)");
            }
        }
    }
    settings = std::move(read);
    return true;
}

}  // namespace boardsim
