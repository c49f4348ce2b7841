// SPDX-License-Identifier: MIT
// The board's lines on the 40-pin header as the checks name them: BCM GPIO number, header pin
// and what the board does with it.
#pragma once

#include <array>
#include <cstdint>

#include "DEV_Config.h"

namespace doctor {

enum class LineUse : uint8_t {
    Panel,  // requested by the program: data/command, reset, backlight
    Input,  // requested by the program: the joystick and the keys
    Spi,    // SPI0, run by the kernel's SPI driver
};

struct HeaderLine {
    uint16_t gpio;
    uint8_t pin;
    LineUse use;
    const char* role;
    const char* key;  // an input's name (as in a key script), else nullptr
};

// The panel's lines, the inputs in the key tester's polling order, then SPI0.
inline constexpr std::array<HeaderLine, 16> kHeaderLines = {{
    {PIN_PANEL_DC, 22, LineUse::Panel, "panel data/command", nullptr},
    {PIN_PANEL_RESET, 13, LineUse::Panel, "panel reset", nullptr},
    {PIN_BACKLIGHT, 18, LineUse::Panel, "panel backlight", nullptr},
    {PIN_JOY_UP, 31, LineUse::Input, "joystick up", "UP"},
    {PIN_JOY_DOWN, 35, LineUse::Input, "joystick down", "DOWN"},
    {PIN_JOY_LEFT, 29, LineUse::Input, "joystick left", "LEFT"},
    {PIN_JOY_RIGHT, 37, LineUse::Input, "joystick right", "RIGHT"},
    {PIN_JOY_PRESS, 33, LineUse::Input, "joystick press", "PRESS"},
    {PIN_KEY1, 40, LineUse::Input, "key K1", "K1"},
    {PIN_KEY2, 38, LineUse::Input, "key K2", "K2"},
    {PIN_KEY3, 36, LineUse::Input, "key K3", "K3"},
    {7, 26, LineUse::Spi, "SPI0 CE1", nullptr},
    {PIN_PANEL_CS, 24, LineUse::Spi, "SPI0 CE0, the panel's chip select", nullptr},
    {9, 21, LineUse::Spi, "SPI0 MISO", nullptr},
    {10, 19, LineUse::Spi, "SPI0 MOSI", nullptr},
    {11, 23, LineUse::Spi, "SPI0 SCLK", nullptr},
}};

// The board's line on a GPIO, or nullptr.
constexpr const HeaderLine* boardLine(unsigned gpio) {
    for (const HeaderLine& line : kHeaderLines) {
        if (line.gpio == gpio) {
            return &line;
        }
    }
    return nullptr;
}

static_assert(boardLine(PIN_KEY3)->pin == 36 && boardLine(12) == nullptr);

}  // namespace doctor
