// SPDX-License-Identifier: MIT
#include "supported_soc.h"

#include <algorithm>

namespace socguard {

// Walks a list of NUL-ended strings, comparing each entry whole, so a longer name that merely
// starts with a listed one does not match.
bool namesDrivenSoc(std::string_view compatible) {
    while (!compatible.empty()) {
        const std::size_t end = std::min(compatible.find('\0'), compatible.size());
        const std::string_view entry = compatible.substr(0, end);
        if (std::ranges::find(kDrivenSocs, entry, &DrivenSoc::compatible) !=
            std::end(kDrivenSocs)) {
            return true;
        }
        // A last string without its NUL has end equal to the size; end + 1 would overrun.
        compatible.remove_prefix(std::min(end + 1, compatible.size()));
    }
    return false;
}

std::string_view boardName(std::string_view compatible) {
    return compatible.substr(0, std::min(compatible.find('\0'), compatible.size()));
}

}  // namespace socguard
