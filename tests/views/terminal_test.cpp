// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "terminal_keys.h"
#include "terminal_screen.h"
#include "view.h"

namespace boardsim {
namespace {

// Checks both directions of the terminal view without a terminal: bytes fed to a TerminalKeyReader
// come back as keys, and images given to a TerminalScreen come back as escape sequences. Both
// objects keep state between calls, the reader an unfinished sequence and the screen what it drew
// last, so the order of the calls within a test matters.
constexpr TerminalKey kQuit{true, 0};
TerminalKey input(std::string_view name) {
    return {false, inputIndex(name)};
}

TEST(TerminalKeys, BytesBecomeInputs) {
    struct Case {
        const char* name;
        std::vector<std::string_view> reads;  // as they come from the terminal
        std::vector<TerminalKey> keys;
    };
    // The 1 inside \x1b[15~ must not press K1, so such a sequence is swallowed whole. The last
    // literal is written in two parts because a hex escape takes in all hex digits that follow:
    // \x1b1 would be read as one number.
    const std::vector<Case> cases{
        {"arrows",
         {"\x1b[A\x1b[B\x1b[C\x1b[D"},
         {input("UP"), input("DOWN"), input("RIGHT"), input("LEFT")}},
        {"arrows in application mode", {"\x1bOA\x1bOD"}, {input("UP"), input("LEFT")}},
        {"an arrow with a modifier", {"\x1b[1;5C"}, {input("RIGHT")}},
        {"a sequence split across reads", {"\x1b", "[", "B"}, {input("DOWN")}},
        {"Enter and the keys",
         {"\r1\n23"},
         {input("PRESS"), input("K1"), input("PRESS"), input("K2"), input("K3")}},
        {"keypad Enter", {"\x1bOM"}, {input("PRESS")}},
        {"quitting", {"q", "Q", "\x03", "\x04"}, {kQuit, kQuit, kQuit, kQuit}},
        {"other keys and sequences are ignored", {"x4 \x1b[5~\x1b[15~a"}, {}},
        {"a lone Escape lets the next byte count",
         {"\x1b"
          "1"},
         {input("K1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reader serves the whole case, since a sequence may be split across reads; a new case
        // starts with nothing pending.
        TerminalKeyReader reader;
        std::vector<TerminalKey> keys;
        for (std::string_view read : c.reads) {
            for (const TerminalKey& key : reader.feed(read)) {
                keys.push_back(key);
            }
        }
        EXPECT_EQ(keys, c.keys);
    }
}

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t found = 0;
    // Going on one byte after a match would count overlapping matches too, but the block's three
    // UTF-8 bytes cannot overlap themselves.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

constexpr std::string_view kBlock = "\u2580";

TEST(TerminalScreen, DrawsEveryCellOnceThenOnlyWhatChanged) {
    GlassImage glass;
    glass.pixels.fill({255, 255, 255});
    TerminalScreen screen;
    const std::string first = screen.draw(glass, "status", 140, 70, false);
    // A cell shows two glass pixels, the upper one as the block's foreground and the lower one as
    // its background. The glass therefore takes 128 x 64 = 8192 cells, and the status line goes in
    // row 65.
    EXPECT_EQ(count(first, kBlock), kGlassWidth * kTerminalGlassRows);
    EXPECT_NE(first.find("\x1b[38;2;255;255;255m"), std::string::npos);
    EXPECT_NE(first.find("\x1b[65;1H\x1b[0m\x1b[2Kstatus"), std::string::npos);

    EXPECT_EQ(screen.draw(glass, "status", 140, 70, false), "");

    // Glass pixel (5, 7) is the lower half of text row 3 (from 0), column 5.
    glass.pixels[7 * kGlassWidth + 5] = {0, 0, 255};
    // Terminal positions count from 1, so row 3 and column 5 become 4;6. The unchanged upper pixel
    // is sent as well, because a cell is drawn as a whole.
    EXPECT_EQ(screen.draw(glass, "status", 140, 70, false),
              "\x1b[4;6H\x1b[38;2;255;255;255m\x1b[48;2;0;0;255m\u2580\x1b[0m");

    // A new status line is sent alone; a full redraw and a new size send everything.
    EXPECT_EQ(screen.draw(glass, "held: K1", 140, 70, false), "\x1b[65;1H\x1b[0m\x1b[2Kheld: K1");
    EXPECT_EQ(count(screen.draw(glass, "held: K1", 140, 70, true), kBlock), 8192u);
    EXPECT_EQ(count(screen.draw(glass, "held: K1", 150, 70, false), kBlock), 8192u);
}

TEST(TerminalScreen, ASmallTerminalGetsWhatFitsAndIsToldWhy) {
    GlassImage glass;
    TerminalScreen screen;
    const std::string text = screen.draw(glass, "status", 80, 24, false);
    // The last of the 24 rows is kept for the message, which leaves 80 x 23 = 1840 cells. The 65
    // rows asked for are 64 of glass and one of status.
    EXPECT_EQ(count(text, kBlock), 80u * 23);
    EXPECT_NE(text.find("\x1b[24;1H\x1b[0m\x1b[2Kterminal 80 x 24 is too small: the view needs "
                        "128 x 65"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace boardsim
