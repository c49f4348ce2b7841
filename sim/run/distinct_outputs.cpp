// SPDX-License-Identifier: MIT
#include "distinct_outputs.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "output_settings.h"
#include "quoted.h"

namespace boardsim {

namespace {

namespace fs = std::filesystem;

// The path made absolute, its links resolved as far as it exists, and normalised, without a
// trailing separator: "out", "out/", "out/." and "./out" are one folder whether it exists or not.
fs::path normalised(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    fs::path result;
    if (error) {
        result = path.lexically_normal();
    } else {
        result = fs::weakly_canonical(absolute, error);
        if (error) {
            result = absolute.lexically_normal();
        }
    }
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> identity(const std::string& path) {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
        return std::nullopt;
    }
    return Identity{found.st_dev, found.st_ino};
}

bool sameFile(const std::string& a, const std::string& b) {
    if (normalised(a) == normalised(b)) {
        return true;
    }
    const std::optional<Identity> first = identity(a);
    const std::optional<Identity> second = identity(b);
    return first && second && first->device == second->device && first->inode == second->inode;
}

// NN-NAME.png, two digits or more: a snapshot's name.
bool namedLikeASnapshot(const std::string& name) {
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) {
        ++digits;
    }
    return digits >= 2 && name.size() > digits + 5 && name[digits] == '-' && name.ends_with(".png");
}

struct Output {
    const char* variable;
    std::string path;
};

// Why path, an output file, would be written over by the run's own files in the output folder;
// empty when it would not.
std::string clashWithFolder(const std::string& path, const Output& folder) {
    const std::string& out = folder.path;
    const fs::path report = fs::path(out) / "report.txt";
    if (sameFile(path, report.string())) {
        return quoted(path) + " is the report.txt that the run writes in " + folder.variable;
    }
    const fs::path target(path);
    if (namedLikeASnapshot(target.filename().string()) &&
        sameFile(target.parent_path().empty() ? "." : target.parent_path().string(), out)) {
        return quoted(path) + " is named like a snapshot that the run writes in " + folder.variable;
    }
    // A link to a snapshot already there.
    // Each step with an error code: a folder that cannot be read holds no snapshot to clash with.
    std::error_code error;
    for (fs::directory_iterator entry(out, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path found = entry->path();
        if (namedLikeASnapshot(found.filename().string()) && sameFile(path, found.string())) {
            return quoted(path) + " is the snapshot " + quoted(found.string()) +
                   " that the run writes in " + folder.variable;
        }
    }
    return {};
}

}  // namespace

bool checkDistinctOutputs(const Settings& settings, std::string& error) {
    std::vector<Output> outputs;
    std::optional<Output> folder;
    for (const OutputSetting& setting : kOutputSettings) {
        const std::string& path = settings.*setting.path;
        if (path.empty()) {
            continue;
        }
        if (setting.kind == OutputKind::Folder) {
            folder = Output{setting.variable, path};
        } else {
            outputs.push_back({setting.variable, path});
        }
    }
    for (std::size_t at = 0; at < outputs.size(); ++at) {
        for (std::size_t before = 0; before < at; ++before) {
            if (sameFile(outputs[at].path, outputs[before].path)) {
                error = std::string(outputs[at].variable) + ": " + quoted(outputs[at].path) +
                        " is the same file as " + outputs[before].variable + " " +
                        quoted(outputs[before].path);
                return false;
            }
        }
        if (folder) {
            if (const std::string why = clashWithFolder(outputs[at].path, *folder); !why.empty()) {
                error = std::string(outputs[at].variable) + ": " + why;
                return false;
            }
        }
    }
    return true;
}

}  // namespace boardsim
