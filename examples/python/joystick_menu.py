#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A menu on the joystick: up and down move the bar (held, they repeat), the press chooses,
K3 ends.   BOARDSIM_KEYS=DOWN@100+50,DOWN@300+700,PRESS@1500+50,K3@2000+50 ... joystick_menu.py
"""

import sys

import lcdboard

ITEMS = ["Clock", "Network", "Brightness", "Shutdown", "About"]
ROW = 18


def draw(board, chosen, selected):
    board.fill((0, 0, 48))
    board.text(4, 2, "Menu", size=16, colour="#ffff00")
    for i, item in enumerate(ITEMS):
        top = 22 + i * ROW
        if i == selected:
            board.rectangle(0, top, 127, top + ROW - 2, (0, 120, 220), fill=True)
        board.text(8, top + 1, item, size=14, colour="#ffffff")
    if chosen is not None:
        board.text(4, 128 - 14, f"→ {ITEMS[chosen]}", size=12, colour="#80ff80")
    board.flush()


def main():
    selected, chosen = 0, None
    with lcdboard.open() as board:
        board.key_settings(repeat_delay_ms=400, repeat_rate=8)
        draw(board, chosen, selected)
        for event in board.events():
            if not event.pressed:
                continue
            if event.input == "UP":
                selected = (selected - 1) % len(ITEMS)
            elif event.input == "DOWN":
                selected = (selected + 1) % len(ITEMS)
            elif event.input == "PRESS" and not event.repeat:
                chosen = selected
            elif event.input == "K3":
                break
            draw(board, chosen, selected)
    return 0


if __name__ == "__main__":
    sys.exit(main())
