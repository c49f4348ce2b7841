// SPDX-License-Identifier: MIT
#include "DEV_Config.h"

#include <errno.h>

#include <array>
#include <cstdio>

#include "board_choice.h"
#include "board_interface.h"
#include "spi_clock.h"

namespace {

using lcdboard::Board;
using lcdboard::BoardError;
using lcdboard::DataCommand;

// The outputs in the order the start sets them.
constexpr std::array<uint16_t, 4> kStartOutputs = {PIN_PANEL_CS, PIN_PANEL_RESET, PIN_PANEL_DC,
                                                   PIN_BACKLIGHT};

// The data/command level the program set last, which the bytes it sends go with.
DataCommand dataCommand = DataCommand::AsIs;

// Meaningful only while errorKept is true; its message pointer leads into firstMessage, so the two
// are replaced together.
BoardError firstError;
bool errorKept = false;
// The kept error's message, which the next failures would otherwise write over.
std::array<char, BoardError::kCapacity> firstMessage;

// Looked up on every call, so the DEV_ functions follow a board opened or closed in between.
Board& board() {
    return lcdboard::activeBoard();
}

// The first failure wins and later ones are dropped until DEV_ClearError. The text is copied
// because BoardError::failure reuses its four buffers in turn: the fourth failure after this one
// would write over it.
void keep(const BoardError& error) {
    if (error.failed() && !errorKept) [[unlikely]] {
        std::snprintf(firstMessage.data(), firstMessage.size(), "%s", error.message());
        firstError = error.heldIn(firstMessage.data());
        errorKept = true;
    }
}

}  // namespace

int DEV_ModuleInit() {
    const BoardError error = lcdboard::openBoard(lcdboard::linkedDefaultChoice());
    // A failure after the start skips this branch: the success line is printed first, then the
    // cause, and the board stays open for DEV_ModuleExit to close.
    if (error && !error.afterStart()) {
        if (!error.toldByLibrary()) {
            std::fprintf(stderr, "%s: %s\n",
                         error.origin() != nullptr ? error.origin() : program_invocation_short_name,
                         error.message());
        }
        std::puts("bcm2835 init failed  !!! \r");
        return 1;
    }
    std::puts("bcm2835 init success !!! \r");
    if (error) {
        std::printf("%s  !!! \r\n", error.message());
        return 1;
    }
    // Forgets a level recorded before this start, so bytes go out with the line as it is until
    // PIN_PANEL_DC is next written.
    dataCommand = DataCommand::AsIs;
    return 0;
}

void DEV_ModuleExit() {
    lcdboard::closeBoard();
}

void DEV_GPIO_Init() {
    for (const uint16_t pin : kStartOutputs) {
        DEV_GPIO_Mode(pin, 1);
    }
    for (std::size_t i = lcdboard::kFirstInputLine; i < lcdboard::kFirstSpiLine; ++i) {
        DEV_GPIO_Mode(lcdboard::kBoardWiring[i].gpio, 0);
    }
    DEV_Digital_Write(PIN_PANEL_CS, 1);
    DEV_Digital_Write(PIN_BACKLIGHT, 1);
}

void DEV_GPIO_Mode(uint16_t pin, uint16_t mode) {
    keep(board().setDirection(pin, mode != 0));
}

void DEV_Digital_Write(uint16_t pin, uint8_t value) {
    // Recorded even if setLine then fails, since each later write passes this level to the
    // backend.
    if (pin == PIN_PANEL_DC) {
        dataCommand = value != 0 ? DataCommand::Data : DataCommand::Command;
    }
    keep(board().setLine(pin, value));
}

uint8_t DEV_Digital_Read(uint16_t pin) {
    bool high = false;
    keep(board().readLine(pin, high));
    return high ? 1 : 0;
}

// The backend sends the bytes it gathered before sleeping, so 0 ms works as a flush.
void DEV_Delay_ms(uint32_t ms) {
    keep(board().sleepMs(ms));
}

uint32_t DEV_SPI_SetClockHz(uint32_t hz) {
    uint32_t set = 0;
    keep(board().setSpiClockHz(hz, set));
    return set;
}

uint32_t DEV_SPI_CoreClockHz() {
    return spi_clock::coreHzOfThisMachine();
}

void DEV_SPI_WriteByte(uint8_t value) {
    keep(board().write(dataCommand, &value, 1));
}

void DEV_SPI_Write_nByte(const uint8_t* buffer, uint32_t length) {
    keep(board().write(dataCommand, buffer, length));
}

const lcdboard::BoardError* DEV_LastError() {
    return errorKept ? &firstError : nullptr;
}

// Only lowers the flag: a pointer from DEV_LastError still reads the old error until the next
// failure replaces it.
void DEV_ClearError() {
    errorKept = false;
}
