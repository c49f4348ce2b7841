// SPDX-License-Identifier: MIT
#include "spi_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace spi_clock {

namespace {

// The model string of the device tree's root node; empty when there is none (a PC).
constexpr const char* kModelPath = "/sys/firmware/devicetree/base/model";

}  // namespace

uint32_t coreHzOfThisMachine() {
    std::array<char, 128> model{};
    const int fd = ::open(kModelPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return kDefaultCoreHz;
    }
    const ssize_t length = ::read(fd, model.data(), model.size());
    ::close(fd);
    return coreHzForModel(
        std::string_view(model.data(), length > 0 ? static_cast<std::size_t>(length) : 0));
}

}  // namespace spi_clock
