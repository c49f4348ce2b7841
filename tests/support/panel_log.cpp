// SPDX-License-Identifier: MIT
#include "panel_log.h"

#include "board.h"

namespace testsupport {

std::vector<PanelCommand> panelCommands() {
    std::vector<PanelCommand> commands;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        // Bytes that did not reach the panel are left out, so they neither start a command nor add
        // data to one.
        if (!byte.reached) {
            continue;
        }
        if (!byte.data) {
            commands.push_back({byte.wire, {}});
        } else if (!commands.empty()) {
            // Data belongs to the latest command; data logged before the first command is dropped.
            commands.back().data.push_back(byte.wire);
        }
    }
    return commands;
}

std::vector<Rgb565> pixelsWritten(const std::vector<PanelCommand>& commands) {
    std::vector<Rgb565> pixels;
    for (const PanelCommand& c : commands) {
        if (c.command != boardsim::command::kMemoryWrite) {
            continue;
        }
        // Pixels are sent high byte first, so F8 00 becomes 0xF800. An odd last byte is ignored: 5
        // bytes give 2 pixels.
        for (std::size_t i = 0; i + 1 < c.data.size(); i += 2) {
            pixels.push_back(static_cast<Rgb565>(c.data[i] << 8 | c.data[i + 1]));
        }
    }
    return pixels;
}

}  // namespace testsupport
