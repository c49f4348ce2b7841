// Text in quotes (double unless asked otherwise), for messages that name what they could not take.
#pragma once

#include <string>
#include <string_view>

namespace boardsim {

// Built by appending: concatenating temporaries here draws a false -Wrestrict from g++ 12 at -O3.
inline std::string quoted(std::string_view text, char mark = '"') {
    std::string out;
    out.reserve(text.size() + 2);
    out += mark;
    out.append(text);
    out += mark;
    return out;
}

}  // namespace boardsim
