// SPDX-License-Identifier: MIT
// panel_firmware FILE: writes the firmware file of the kernel's panel-mipi-dbi driver for this
// board (see dbi_commands.h) from the panel driver itself: LCD_Init in the default scan way runs
// on a board of this program's own that records the bytes, the data/command level and the waits
// instead of driving anything. So the file holds the same commands, values and waits as the
// panel driver's bring-up. Exit status 0 when written, 1 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board_choice.h"
#include "board_wiring.h"
#include "dbi_commands.h"
#include "linked_boards.h"

namespace {

using lcdboard::BoardError;

class RecordingBoard final : public lcdboard::Board {
  public:
    lcdboard::display::DbiCommands commands;
    bool orphan = false;  // a parameter came before any command

    const char* name() const override { return "sim"; }
    BoardError open(lcdboard::BoardLines) override {
        open_ = true;
        return {};
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    BoardError setDirection(uint16_t, bool) override { return {}; }
    BoardError setLine(uint16_t gpio, uint8_t level) override {
        if (gpio == lcdboard::kPanelDcGpio) {
            dcHigh_ = level != 0;
        }
        return {};
    }
    BoardError readLine(uint16_t gpio, bool& high) override {
        // The panel's outputs as the panel driver left them; the reset line out of reset.
        high = gpio == lcdboard::kPanelDcGpio ? dcHigh_ : true;
        return {};
    }
    BoardError setSpiClockHz(uint32_t hz, uint32_t& setHz) override {
        setHz = hz;
        return {};
    }
    BoardError write(lcdboard::DataCommand level, const uint8_t* bytes,
                     std::size_t length) override {
        const bool data =
            level == lcdboard::DataCommand::AsIs ? dcHigh_ : level == lcdboard::DataCommand::Data;
        for (std::size_t i = 0; i < length; ++i) {
            if (!data) {
                commands.command(bytes[i]);
            } else if (!commands.parameter(bytes[i])) {
                orphan = true;
            }
        }
        return {};
    }
    BoardError sleepMs(uint32_t ms) override {
        commands.waitMs(ms);
        return {};
    }
    uint64_t nowNs() override { return 0; }
    bool hasEdges() const override { return false; }
    BoardError watchEdges(const uint16_t*, std::size_t, uint32_t) override {
        return BoardError::failure(ENOTSUP, "no inputs here");
    }
    BoardError waitEdges(lcdboard::Edge*, std::size_t, int, std::size_t& count) override {
        count = 0;
        return BoardError::failure(ENOTSUP, "no inputs here");
    }
    void unwatchEdges() override {}

  private:
    bool open_ = false;
    bool dcHigh_ = false;
};

RecordingBoard recorder;

}  // namespace

namespace lcdboard {

const LinkedBoards& linkedBoards() {
    static const LinkedBoards boards{nullptr, nullptr, &recorder, BoardChoice::Sim, true};
    return boards;
}

}  // namespace lcdboard

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_firmware FILE\n");
        return 1;
    }
    const BoardError opened = lcdboard::openBoard(lcdboard::BoardChoice::Sim);
    if (opened.failed()) {
        std::fprintf(stderr, "panel_firmware: %s\n", opened.message());
        return 1;
    }
    LCD_Init(SCAN_DIR_DFT);
    lcdboard::closeBoard();
    std::string error;
    const std::vector<uint8_t> bytes = recorder.commands.file(error);
    if (recorder.orphan || bytes.empty()) {
        std::fprintf(stderr, "panel_firmware: the panel driver's bring-up: %s\n",
                     recorder.orphan ? "a parameter before any command" : error.c_str());
        return 1;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr;
    if (file != nullptr) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        written = std::fclose(file) == 0 && written;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "panel_firmware: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
