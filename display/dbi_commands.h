// SPDX-License-Identifier: MIT
// The panel's bring-up as the kernel's panel-mipi-dbi driver reads it: a firmware file in the
// mipi-dbi-cmd format (a 15-byte magic "MIPI DBI" and zeros, format version 1, then each
// command as: command, number of parameters, parameters; command 0x00 with one parameter is a
// wait of that many milliseconds). DbiCommands gathers what a driver sends: the bytes with the
// level of the data/command line, and its waits. The waits before the first command (the
// hardware reset's) are left out: the kernel's driver resets the panel itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lcdboard::display {

class DbiCommands {
  public:
    void command(uint8_t byte);
    // A parameter of the command before it; false for one before any command.
    bool parameter(uint8_t byte);
    void waitMs(uint32_t ms);

    // The firmware file's bytes; empty with why in error when a command has more than 255
    // parameters or nothing was sent.
    std::vector<uint8_t> file(std::string& error) const;

  private:
    struct Entry {
        uint8_t command;
        std::vector<uint8_t> parameters;
    };
    std::vector<Entry> entries_;
};

}  // namespace lcdboard::display
