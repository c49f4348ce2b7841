// SPDX-License-Identifier: MIT
// A file opened for reading only when it is a regular file, without waiting: a FIFO without a
// writer or a device is refused, never waited on.
#pragma once

#include <cstdint>
#include <string>

namespace media::detail {

// The open descriptor and the file's size; -1 and why (without the path) when it is not a
// regular file or cannot be opened.
int openRegularFile(const std::string& path, uint64_t& size, std::string& error);

}  // namespace media::detail
