// SPDX-License-Identifier: MIT
#include "board_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "compatible_file.h"
#include "device_tree_model.h"
#include "linked_boards.h"
#include "supported_soc.h"

namespace lcdboard {

namespace {

constexpr std::array<const char*, 4> kChoiceNames = {"auto", "kernel", "register", "sim"};
constexpr const char* kSpidevPath = "/dev/spidev0.0";

Board* board = nullptr;

// Whether a file can be opened (a node that exists but may not be opened counts as there).
bool exists(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

bool modelNamesRaspberryPi() {
    ModelBuffer model;
    return readDeviceTreeModel(model).find("Raspberry Pi") != std::string_view::npos;
}

}  // namespace

const char* boardChoiceName(BoardChoice choice) {
    const auto at = static_cast<std::size_t>(choice);
    return at < kChoiceNames.size() ? kChoiceNames[at] : "";
}

bool parseBoardChoice(std::string_view text, BoardChoice& choice) {
    for (std::size_t at = 0; at < kChoiceNames.size(); ++at) {
        if (text == kChoiceNames[at]) {
            choice = static_cast<BoardChoice>(at);
            return true;
        }
    }
    return false;
}

MachineState readMachineState() {
    MachineState machine;
    machine.raspberryPi = modelNamesRaspberryPi();
    machine.spidev = exists(kSpidevPath);
    socguard::CompatibleBuffer buffer;
    const socguard::CompatibleList list =
        socguard::readCompatibleFile(socguard::kCompatiblePath, buffer);
    machine.registerSoc =
        list.status == socguard::CompatibleStatus::Read && socguard::namesDrivenSoc(list.text);
    machine.root = ::geteuid() == 0;
    return machine;
}

BoardChoice chooseBoard(const MachineState& machine) {
    if (!machine.raspberryPi) {
        return BoardChoice::Sim;
    }
    if (machine.spidev || !machine.registerSoc || !machine.root) {
        return BoardChoice::Kernel;
    }
    return BoardChoice::Register;
}

BoardChoice linkedDefaultChoice() {
    return linkedBoards().defaultChoice;
}

bool linkedDefaultIsSimulated() {
    return linkedBoards().simulated;
}

Board* linkedBoard(BoardChoice choice, BoardError& error) {
    const LinkedBoards& linked = linkedBoards();
    // Auto in a program that carries one backend is that one; else the rule chooses.
    if (choice == BoardChoice::Auto) {
        choice = linked.defaultChoice != BoardChoice::Auto ? linked.defaultChoice
                                                           : chooseBoard(readMachineState());
    }
    Board* chosen = choice == BoardChoice::Kernel     ? linked.kernel
                    : choice == BoardChoice::Register ? linked.registers
                    : choice == BoardChoice::Sim      ? linked.sim
                                                      : nullptr;
    if (chosen == nullptr) {
        error = BoardError::failure(
            ENOTSUP, "this program does not carry the %s backend; %s", boardChoiceName(choice),
            choice == BoardChoice::Sim
                ? "this is no Raspberry Pi: use a program linked with the simulated board"
                : "use a program linked with it, or choose another with --board");
    }
    return chosen;
}

BoardError openBoard(BoardChoice choice, BoardLines lines) {
    BoardError error;
    Board* chosen = linkedBoard(choice, error);
    if (chosen == nullptr) {
        closeBoard();
        return error;
    }
    // Another backend is closed first; the same one opens again over what it has, as its library
    // starts again (the kernel backend releases what it held first).
    if (board != chosen) {
        closeBoard();
    }
    board = nullptr;
    error = chosen->open(lines);
    // A register library that started without SPI0 keeps its GPIO mapping until closed, as
    // DEV_ModuleExit would release it.
    if (!error || error.afterStart()) {
        board = chosen;
    }
    return error;
}

void closeBoard() {
    if (board != nullptr) {
        board->close();
        board = nullptr;
    }
}

Board* currentBoard() {
    return board;
}

Board& activeBoard() {
    if (board != nullptr) [[likely]] {
        return *board;
    }
    const LinkedBoards& linked = linkedBoards();
    return linked.registers != nullptr ? *linked.registers
           : linked.kernel != nullptr  ? *linked.kernel
                                       : *linked.sim;
}

}  // namespace lcdboard
