#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""luma's terminal on the board: the program as luma's own usage would write it, with the one
changed line that makes the device (instead of st7735(spi(...), ...))."""

import sys
import time

from luma.core.virtual import terminal

import lcdboard.luma


def main():
    device = lcdboard.luma.device()  # the one changed line
    term = terminal(device, animate=False)
    term.println("lcdboard + luma")
    term.println("----------------")
    for i in range(12):
        term.println(f"line {i:2d}: {time.strftime('%H:%M:%S')}")
        device.board.delay(0.1)
    term.puts("done.")
    device.board.delay(1.0)
    device.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
