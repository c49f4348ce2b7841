// SPDX-License-Identifier: MIT
// UTF-8 decoding for text drawn into a canvas: every byte sequence gives code points, an invalid
// one U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace media {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[at], and at advanced past it. A byte that does not start a well-formed
// sequence (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, a sequence cut
// short) gives U+FFFD and advances by that one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

}  // namespace media
