// SPDX-License-Identifier: MIT
// The board's wiring on the 40-pin header: one table that the device layer, the key events, the
// kernel backend and the doctor all read. (The simulated machine keeps a table of its own, as the
// hardware it models; a test checks that the two agree.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lcdboard {

// What the board does with a line, and so its direction.
enum class LineUse : uint8_t {
    Panel,  // an output of the program: data/command, reset, backlight
    Input,  // an input with the board's pull-up: the joystick and the keys, low while held
    Spi,    // SPI0, run by the SoC's SPI controller (and on the kernel backend by its driver)
};

struct BoardLine {
    uint16_t gpio;     // BCM GPIO number, the header chip's line offset
    uint8_t pin;       // header pin
    LineUse use;       // Panel: output; Input: input; Spi: the controller's
    const char* role;  // in words, as messages name it
    const char* key;   // an input's name (as in key scripts and key maps); nullptr for others
};

// The panel's outputs, the eight inputs in the key panel's polling order, then SPI0.
inline constexpr std::array<BoardLine, 16> kBoardWiring = {{
    {25, 22, LineUse::Panel, "panel data/command", nullptr},
    {27, 13, LineUse::Panel, "panel reset", nullptr},
    {24, 18, LineUse::Panel, "panel backlight", nullptr},
    {6, 31, LineUse::Input, "joystick up", "UP"},
    {19, 35, LineUse::Input, "joystick down", "DOWN"},
    {5, 29, LineUse::Input, "joystick left", "LEFT"},
    {26, 37, LineUse::Input, "joystick right", "RIGHT"},
    {13, 33, LineUse::Input, "joystick press", "PRESS"},
    {21, 40, LineUse::Input, "key K1", "K1"},
    {20, 38, LineUse::Input, "key K2", "K2"},
    {16, 36, LineUse::Input, "key K3", "K3"},
    {7, 26, LineUse::Spi, "SPI0 CE1", nullptr},
    {8, 24, LineUse::Spi, "SPI0 CE0, the panel's chip select", nullptr},
    {9, 21, LineUse::Spi, "SPI0 MISO", nullptr},
    {10, 19, LineUse::Spi, "SPI0 MOSI", nullptr},
    {11, 23, LineUse::Spi, "SPI0 SCLK", nullptr},
}};

// Where each group starts in kBoardWiring.
inline constexpr std::size_t kFirstInputLine = 3;
inline constexpr std::size_t kFirstSpiLine = 11;
inline constexpr std::size_t kInputLineCount = kFirstSpiLine - kFirstInputLine;
// The lines a program requests from the header's chip: the panel's outputs and the inputs.
inline constexpr std::size_t kProgramLineCount = kFirstSpiLine;

// The line on a GPIO, or nullptr for one the board does not use.
constexpr const BoardLine* boardLine(unsigned gpio) {
    for (const BoardLine& line : kBoardWiring) {
        if (line.gpio == gpio) {
            return &line;
        }
    }
    return nullptr;
}

// The index in kBoardWiring of a line the program requests (panel output or input); -1 for
// the SPI0 lines and lines the board does not use.
constexpr int programLineIndex(unsigned gpio) {
    for (std::size_t i = 0; i < kProgramLineCount; ++i) {
        if (kBoardWiring[i].gpio == gpio) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The GPIO of the line with this role in the table, by its index.
constexpr uint16_t gpioAt(std::size_t index) {
    return kBoardWiring[index].gpio;
}

// The lines the device layer names (DEV_Config.h), from the table.
inline constexpr uint16_t kPanelDcGpio = gpioAt(0);
inline constexpr uint16_t kPanelResetGpio = gpioAt(1);
inline constexpr uint16_t kBacklightGpio = gpioAt(2);
inline constexpr uint16_t kPanelCsGpio = gpioAt(12);

static_assert(boardLine(16)->pin == 36 && boardLine(12) == nullptr);
static_assert(programLineIndex(8) < 0 && programLineIndex(16) == 10);

}  // namespace lcdboard
