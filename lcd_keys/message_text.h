// SPDX-License-Identifier: MIT
// Text from a key map file or the command line as it goes into a message: short enough to read,
// and nothing in it can move the terminal's cursor, colour it, hide itself or cut the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lcdkeys {

// How many characters of an outside text a message shows; the rest is "...". A path is shown
// whole (up to the longest path the system takes).
inline constexpr std::size_t kShownCharacters = 60;
inline constexpr std::size_t kShownPathCharacters = 4096;

// The text with control characters (C0, DEL, C1), invisible format characters (zero-width
// spaces, direction marks and overrides, the byte-order mark) and bytes that are no part of a
// UTF-8 character written as escapes (\x1b, \u{feff}), a backslash as \\, cut after most
// characters. With mark, that character is escaped too.
std::string shownText(std::string_view text, char mark = '\0', std::size_t most = kShownCharacters);
// shownText in double quotes.
std::string quotedText(std::string_view text);

}  // namespace lcdkeys
