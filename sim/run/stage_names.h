// SPDX-License-Identifier: MIT
// The names of a run's stages. A stage ends at each pause of a second or more and at the
// program's first read of an input, in the order they come; its snapshot and its part of the run
// report are named after it. The demonstration's stages have names of their own; a program of
// one's own names its stages with BOARDSIM_STAGES, and stages beyond the named ones are numbered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

// The moments that end a stage.
enum class StageMoment : uint8_t { Pause, FirstInputRead };

struct DemonstrationStage {
    std::string_view snapshot;
    std::string_view report;
    StageMoment endsAt;
};
// The demonstration's stages: its screen and the picture end at its two pauses, the key map at
// the first read of an input. It has no others: a further pause takes no snapshot.
inline constexpr std::array<DemonstrationStage, 3> kDemonstrationStages{{
    {"demo-screen", "demonstration screen", StageMoment::Pause},
    {"picture", "picture", StageMoment::Pause},
    {"key-map", "key map", StageMoment::FirstInputRead},
}};

// The longest stage name accepted, in characters (UTF-8 code points), and in bytes, so that a
// snapshot's file name (number, name, ".png") stays within a name's limit of 255 bytes.
inline constexpr std::size_t kMaxStageNameLength = 200;
inline constexpr std::size_t kMaxStageNameBytes = 240;

// The names given to a stage as it ends.
struct StageEnd {
    std::string snapshot;    // in the snapshot's file name, e.g. "demo-screen"
    std::string nextReport;  // the report's name of the stage that follows; empty: none
};

class StageNames {
  public:
    // The demonstration's.
    StageNames();
    // One's own, in the order the stages end (at either moment); each name serves the snapshot
    // and the report. Stages beyond them are numbered: "stage-N".
    explicit StageNames(const std::vector<std::string>& names);

    // How many stages have a name of their own (the demonstration's three, or the names given).
    std::size_t named() const { return names_.size(); }
    // The report's name of the first stage (it begins once the panel is switched on).
    std::string firstReport() const;
    // The names of the stage that ends now at moment, the number-th stage to end (from 1);
    // taken marks the names used so far. None when no name fits and stages are not numbered.
    std::optional<StageEnd> end(StageMoment moment, std::size_t number,
                                std::vector<bool>& taken) const;

    friend bool operator==(const StageNames&, const StageNames&) = default;

  private:
    struct Name {
        std::string snapshot;
        std::string report;
        std::optional<StageMoment> endsAt;  // none: either moment
        friend bool operator==(const Name&, const Name&) = default;
    };
    std::string reportAt(std::size_t index, std::size_t number) const;

    std::vector<Name> names_;
    bool numbered_ = false;
};

// Parses "NAME,NAME,...": each name well-formed UTF-8, not empty, at most kMaxStageNameLength
// characters and kMaxStageNameBytes bytes, none a '/' or a control character (C0 or C1: the
// names go into file names). On failure returns false and says why in error; names is left
// unchanged.
bool parseStageNames(std::string_view text, StageNames& names, std::string& error);

}  // namespace boardsim
