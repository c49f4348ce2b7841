// SPDX-License-Identifier: MIT
// The choice of the board: the rule of auto as a table of machines, what the machine shows
// through the kernel door (device tree, /dev/spidev0.0), the names of the choices, and a program
// asking for a backend it does not carry.
#include <gmock/gmock.h>

#include <cerrno>
#include <string>

#include "board.h"
#include "board_choice.h"
#include "case_name.h"
#include "kernel_door.h"
#include "panel_bring_up.h"

namespace {

using lcdboard::BoardChoice;
using lcdboard::MachineState;

struct RuleCase {
    const char* name;
    MachineState machine;
    BoardChoice chosen;
};

class AutoRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AutoRule, ChoosesTheBackendForTheMachine) {
    EXPECT_EQ(lcdboard::chooseBoard(GetParam().machine), GetParam().chosen);
}

// {raspberryPi, spidev, registerSoc, root}
INSTANTIATE_TEST_SUITE_P(
    Machines, AutoRule,
    ::testing::Values(
        RuleCase{"PcAsRoot", {false, false, false, true}, BoardChoice::Sim},
        RuleCase{"PcWithAnSpidevNode", {false, true, false, false}, BoardChoice::Sim},
        RuleCase{"Pi4WithSpiOn", {true, true, true, false}, BoardChoice::Kernel},
        RuleCase{"Pi4WithSpiOnAsRoot", {true, true, true, true}, BoardChoice::Kernel},
        RuleCase{"Pi4WithSpiOffAsRoot", {true, false, true, true}, BoardChoice::Register},
        // Without root the register library cannot map SPI0: the kernel backend says how to
        // turn SPI on.
        RuleCase{"Pi4WithSpiOffAsUser", {true, false, true, false}, BoardChoice::Kernel},
        RuleCase{"Pi5WithSpiOff", {true, false, false, true}, BoardChoice::Kernel},
        RuleCase{"Pi5WithSpiOn", {true, true, false, false}, BoardChoice::Kernel}),
    testsupport::CaseName());

struct SeenCase {
    const char* name;
    kerneldoor::Layout layout;
    bool raspberryPi;
    bool spidev;
    bool registerSoc;
};

kerneldoor::Layout withoutSpidev(kerneldoor::Layout layout) {
    layout.spidevPresent = false;
    return layout;
}

class MachineSeen : public ::testing::TestWithParam<SeenCase> {};

// What auto looks at, as the machine's files show it.
TEST_P(MachineSeen, IsWhatItsFilesShow) {
    kerneldoor::install(GetParam().layout);
    const MachineState machine = lcdboard::readMachineState();
    EXPECT_EQ(machine.raspberryPi, GetParam().raspberryPi);
    EXPECT_EQ(machine.spidev, GetParam().spidev);
    EXPECT_EQ(machine.registerSoc, GetParam().registerSoc);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MachineSeen,
    ::testing::Values(
        SeenCase{"Pi4", kerneldoor::pi4Layout(), true, true, true},
        SeenCase{"Pi4SpiOff", withoutSpidev(kerneldoor::pi4Layout()), true, false, true},
        SeenCase{"Pi5", kerneldoor::pi5Layout(), true, true, false},
        SeenCase{"Pi5SpiOff", withoutSpidev(kerneldoor::pi5Layout()), true, false, false},
        SeenCase{"Pc", withoutSpidev(kerneldoor::noHeaderLayout()), false, false, false}),
    testsupport::CaseName());

TEST(BoardChoiceNames, ReadAndWrittenAlike) {
    for (const BoardChoice choice :
         {BoardChoice::Auto, BoardChoice::Kernel, BoardChoice::Register, BoardChoice::Sim}) {
        BoardChoice read = BoardChoice::Auto;
        ASSERT_TRUE(lcdboard::parseBoardChoice(lcdboard::boardChoiceName(choice), read));
        EXPECT_EQ(read, choice);
    }
    BoardChoice untouched = BoardChoice::Sim;
    for (const char* text : {"", "Kernel", "registers", "sim ", "bcm2835"}) {
        EXPECT_FALSE(lcdboard::parseBoardChoice(text, untouched)) << '"' << text << '"';
    }
    EXPECT_EQ(untouched, BoardChoice::Sim);
}

// This binary carries the kernel backend alone: auto is it, on any machine; another choice is
// refused with the reason, and nothing is opened.
TEST(LinkedBoards, AProgramOpensOnlyWhatItCarries) {
    boardsim::reset();
    boardsim::configure(testsupport::quietSettings());
    kerneldoor::install(withoutSpidev(kerneldoor::noHeaderLayout()));
    EXPECT_EQ(lcdboard::linkedDefaultChoice(), BoardChoice::Kernel);
    lcdboard::BoardError error;
    EXPECT_NE(lcdboard::linkedBoard(BoardChoice::Auto, error), nullptr);
    for (const BoardChoice other : {BoardChoice::Register, BoardChoice::Sim}) {
        const lcdboard::BoardError refused = lcdboard::openBoard(other);
        EXPECT_EQ(refused.code(), ENOTSUP);
        EXPECT_THAT(refused.message(),
                    ::testing::HasSubstr(std::string("does not carry the ") +
                                         lcdboard::boardChoiceName(other) + " backend"));
        EXPECT_EQ(lcdboard::currentBoard(), nullptr);
    }
    kerneldoor::install(kerneldoor::pi4Layout());
}

}  // namespace
