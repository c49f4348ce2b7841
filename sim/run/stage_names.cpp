// SPDX-License-Identifier: MIT
#include "stage_names.h"

#include "quoted.h"
#include "utf8_text.h"

namespace boardsim {

// numbered_ stays false here, so once no name fits, end returns nothing and the caller has no
// stage to name.
StageNames::StageNames() {
    for (const DemonstrationStage& stage : kDemonstrationStages) {
        names_.push_back({std::string(stage.snapshot), std::string(stage.report), stage.endsAt});
    }
}

StageNames::StageNames(const std::vector<std::string>& names) : numbered_(true) {
    for (const std::string& name : names) {
        // Without a moment of their own, these names are handed out strictly in list order.
        names_.push_back({name, name, std::nullopt});
    }
}

namespace {

std::string numbered(std::size_t number) {
    return "stage-" + std::to_string(number);
}

}  // namespace

// index is a place in names_ (from 0), while number counts the stages ended (from 1) and matters
// only past the list. An empty result means that no stage follows.
std::string StageNames::reportAt(std::size_t index, std::size_t number) const {
    if (index < names_.size()) {
        return names_[index].report;
    }
    return numbered_ ? numbered(number) : std::string();
}

std::string StageNames::firstReport() const {
    return reportAt(0, 1);
}

// Hands out the first unused name whose moment fits, which need not be the next one listed: if the
// demonstration reads an input before any pause, "key-map" goes first and both pause names stay
// free. The marks live with the caller, so one StageNames can serve several runs.
std::optional<StageEnd> StageNames::end(StageMoment moment, std::size_t number,
                                        std::vector<bool>& taken) const {
    // An empty vector becomes all false on the first call; later calls keep their marks.
    taken.resize(names_.size());
    for (std::size_t at = 0; at < names_.size(); ++at) {
        if (!taken[at] && (!names_[at].endsAt || *names_[at].endsAt == moment)) {
            taken[at] = true;
            return StageEnd{names_[at].snapshot, reportAt(at + 1, number + 1)};
        }
    }
    if (!numbered_) {
        return std::nullopt;
    }
    // number includes the named stages: with two names given, the third stage to end is "stage-3",
    // followed by "stage-4".
    return StageEnd{numbered(number), numbered(number + 1)};
}

namespace {

// parseStageNames compares a fault with these two texts to decide whether to quote the name, so
// both places must use the constants.
constexpr std::string_view kControlFault = "holds a control character";
constexpr std::string_view kEncodingFault = "is not valid UTF-8";

// Why the name cannot be a stage's; empty when it can.
std::string faultOf(std::string_view name) {
    if (name.empty()) {
        return "is empty";
    }
    const std::optional<std::size_t> characters = utf8Characters(name);
    if (!characters) {
        return std::string(kEncodingFault);
    }
    if (*characters > kMaxStageNameLength) {
        return "is longer than " + std::to_string(kMaxStageNameLength) + " characters";
    }
    // The character limit alone is not enough: 200 two-byte characters pass it but take 400 bytes.
    if (name.size() > kMaxStageNameBytes) {
        return "is " + std::to_string(name.size()) + " bytes long in UTF-8, more than the " +
               std::to_string(kMaxStageNameBytes) + " that a snapshot's file name leaves it";
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto code = static_cast<unsigned char>(name[at]);
        if (name[at] == '/') {
            return "holds a '/', which cannot be in a file name";
        }
        // C1 controls (U+0080 to U+009F) are the bytes C2 80 to C2 9F. Reading at + 1 stays inside
        // the name because utf8Characters has already rejected a C2 without its second byte.
        const bool c1 = code == 0xC2 && static_cast<unsigned char>(name[at + 1]) <= 0x9F;
        if (code < 0x20 || code == 0x7F || c1) {
            return std::string(kControlFault);
        }
    }
    return {};
}

}  // namespace

bool parseStageNames(std::string_view text, StageNames& names, std::string& error) {
    if (text.empty()) {
        error = "is empty; expected stage names separated by commas";
        return false;
    }
    std::vector<std::string> parsed;
    // Runs once more after the last comma, so "a,,b" and "a," both fail with name 2 empty.
    for (std::size_t number = 1;; ++number) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        if (const std::string fault = faultOf(name); !fault.empty()) {
            // A name with a control character or not in UTF-8 is not repeated, so as not to
            // garble the message.
            error = "name " + std::to_string(number);
            if (fault != kControlFault && fault != kEncodingFault) {
                error += ' ';
                error += quoted(name);
            }
            error += ' ';
            error += fault;
            return false;
        }
        parsed.emplace_back(name);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // Assigned only after the last name has passed, so a fault further on cannot leave half a list
    // behind.
    names = StageNames(parsed);
    return true;
}

}  // namespace boardsim
