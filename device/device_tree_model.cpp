// SPDX-License-Identifier: MIT
#include "device_tree_model.h"

#include <fcntl.h>
#include <unistd.h>

namespace lcdboard {

namespace {

// Reads the board's model string with a single read into the caller's buffer, which the returned
// view points into.
constexpr const char* kModelPath = "/sys/firmware/devicetree/base/model";

}  // namespace

std::string_view readDeviceTreeModel(ModelBuffer& buffer) {
    const int fd = ::open(kModelPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    const ssize_t length = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    // A failed read's -1 would become a huge length if cast.
    return {buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0};
}

}  // namespace lcdboard
