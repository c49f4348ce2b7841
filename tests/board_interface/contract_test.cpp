// SPDX-License-Identifier: MIT
// Every backend keeps the interface's promises, seen on the simulated machine behind it: the
// lines, the clock, the bytes at their data/command level, time, the edges and the errors.
#include <gmock/gmock.h>

#include <cerrno>
#include <vector>

#include "board.h"
#include "board_choice.h"
#include "board_interface.h"
#include "board_wiring.h"
#include "contract.h"
#include "panel_bring_up.h"

namespace {

using lcdboard::BoardError;
using lcdboard::BoardLines;
using lcdboard::DataCommand;
using ::testing::HasSubstr;

class Contract : public ::testing::Test {
  protected:
    void SetUp() override {
        contract::freshMachine(testsupport::quietSettings());
        ASSERT_FALSE(lcdboard::openBoard(contract::backend().choice)) << "the board opens";
        board_ = lcdboard::currentBoard();
        ASSERT_NE(board_, nullptr);
    }
    void TearDown() override { lcdboard::closeBoard(); }

    bool machineLevel(uint16_t gpio) {
        return boardsim::theMachine().readLine(static_cast<uint8_t>(gpio));
    }

    lcdboard::Board* board_ = nullptr;
};

TEST_F(Contract, OpenLightsTheBacklightAndStartsSpi0) {
    EXPECT_TRUE(board_->isOpen());
    EXPECT_TRUE(boardsim::backlightOn());
    EXPECT_TRUE(boardsim::theMachine().spiEverStarted());
    EXPECT_STREQ(board_->name(), lcdboard::boardChoiceName(contract::backend().choice));
}

// A line set is driven on the machine, and reads back as set; an input reads the board's
// pull-up, and low while its key is held.
TEST_F(Contract, LinesAreSetAndRead) {
    struct Case {
        uint16_t gpio;
        uint8_t level;
        bool high;
    };
    for (const Case& c :
         {Case{lcdboard::kPanelDcGpio, 1, true}, Case{lcdboard::kPanelDcGpio, 0, false},
          Case{lcdboard::kPanelResetGpio, 1, true}, Case{lcdboard::kBacklightGpio, 0, false},
          Case{lcdboard::kBacklightGpio, 7, true}}) {
        SCOPED_TRACE(testing::Message() << "GPIO " << c.gpio << " level " << int{c.level});
        EXPECT_FALSE(board_->setLine(c.gpio, c.level));
        bool high = !c.high;
        EXPECT_FALSE(board_->readLine(c.gpio, high));
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(machineLevel(c.gpio), c.high);
    }
    for (std::size_t input = 0; input < lcdboard::kInputLineCount; ++input) {
        const uint16_t gpio = lcdboard::kBoardWiring[lcdboard::kFirstInputLine + input].gpio;
        SCOPED_TRACE(testing::Message() << "GPIO " << gpio);
        bool high = false;
        EXPECT_FALSE(board_->readLine(gpio, high));
        EXPECT_TRUE(high) << "pulled up";
        boardsim::holdInput(input, true);
        EXPECT_FALSE(board_->readLine(gpio, high));
        EXPECT_FALSE(high) << "held";
        boardsim::holdInput(input, false);
    }
}

// The clock asked for in hertz: the rate set is returned, never above what was asked where a
// slower one exists.
TEST_F(Contract, ClockReturnsTheRateSet) {
    uint32_t set = 0;
    EXPECT_FALSE(board_->setSpiClockHz(15'000'000, set));
    EXPECT_EQ(set, contract::backend().rateFor15MHz);
    EXPECT_LE(set, 15'000'000u);
}

// Bytes reach the panel at the level asked for, the line set first where it is not.
TEST_F(Contract, BytesGoAtTheirDataCommandLevel) {
    const uint8_t command = 0x2A;
    const uint8_t data[3] = {0x00, 0x10, 0x7F};
    boardsim::clearLogs();
    EXPECT_FALSE(board_->write(DataCommand::Command, &command, 1));
    EXPECT_FALSE(board_->write(DataCommand::Data, data, 3));
    EXPECT_FALSE(board_->sleepMs(0));  // what a backend gathered is sent
    std::vector<std::pair<uint8_t, bool>> got;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        EXPECT_TRUE(byte.reached);
        got.emplace_back(byte.wire, byte.data);
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint8_t, bool>>{
                       {0x2A, false}, {0x00, true}, {0x10, true}, {0x7F, true}}));
    EXPECT_TRUE(machineLevel(lcdboard::kPanelDcGpio));
}

// A sleep passes on the board's clock, which the key events read.
TEST_F(Contract, SleepPassesOnTheBoardsClock) {
    const uint64_t before = board_->nowNs();
    EXPECT_FALSE(board_->sleepMs(25));
    EXPECT_GE(board_->nowNs() - before, 25'000'000u);
    EXPECT_LT(board_->nowNs() - before, 26'000'000u);
    EXPECT_EQ(boardsim::nowNs() - before, board_->nowNs() - before) << "the machine's time";
}

// Edge events where the kernel gives them; elsewhere the call says so, and nothing changes.
TEST_F(Contract, EdgesOrTheirRefusal) {
    EXPECT_EQ(board_->hasEdges(), contract::backend().hasEdges);
    const uint16_t key1 = 21;
    const BoardError watched = board_->watchEdges(&key1, 1, 0);
    if (contract::backend().hasEdges) {
        ASSERT_FALSE(watched) << watched.message();
        boardsim::holdInput(5, true);  // K1
        lcdboard::Edge edges[4];
        std::size_t count = 0;
        EXPECT_FALSE(board_->waitEdges(edges, 4, 100, count));
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(edges[0].gpio, key1);
        EXPECT_FALSE(edges[0].high);
        board_->unwatchEdges();
    } else {
        EXPECT_EQ(watched.code(), ENOTSUP);
        EXPECT_THAT(watched.message(), HasSubstr("no edge events"));
    }
}

// A second open of the inputs alone, and a failed open: the error names its cause, and a board
// that failed is not left as the one in use.
TEST_F(Contract, OpensAndFailuresSayWhy) {
    lcdboard::closeBoard();
    EXPECT_FALSE(board_->isOpen());
    const BoardError inputs =
        lcdboard::openBoard(contract::backend().choice, BoardLines::InputsOnly);
    if (contract::backend().opensInputsAlone) {
        EXPECT_FALSE(inputs) << inputs.message();
        EXPECT_TRUE(board_->isOpen());
    } else {
        EXPECT_EQ(inputs.code(), ENOTSUP);
        EXPECT_EQ(lcdboard::currentBoard(), nullptr);
    }
    lcdboard::closeBoard();
    boardsim::Settings failing = testsupport::quietSettings();
    failing.failInit = true;
    contract::freshMachine(failing);
    const BoardError failed = lcdboard::openBoard(contract::backend().choice);
    EXPECT_TRUE(failed);
    EXPECT_NE(failed.code(), 0);
    EXPECT_EQ(lcdboard::currentBoard(), nullptr);
    EXPECT_FALSE(board_->isOpen());
}

}  // namespace
