# SPDX-License-Identifier: MIT
"""The display board from Python: a 128 x 128 colour panel, its joystick and three keys.

    import lcdboard
    with lcdboard.open(board="sim") as board:
        board.display(image)                  # a Pillow image or a numpy array
        for event in board.events(timeout=10):
            print(event.input, event.kind)

One board is open at a time in a process (the board is one: its lines, its bus, and on a PC the
simulated board). See help(lcdboard.Board) for what a board does.
"""

import atexit as _atexit
import selectors as _selectors

from ._lcdboard import Board, Event, Flush, RunEnded
from ._lcdboard import open_board as _open_board

__all__ = ["Board", "Event", "Flush", "RunEnded", "open", "rgb565", "WIDTH", "HEIGHT"]

WIDTH = 128
HEIGHT = 128

_open_boards = []


def rgb565(red, green, blue):
    """The panel's colour of 8-bit samples: red in bits 15-11, green 10-5, blue 4-0."""
    for sample in (red, green, blue):
        if not 0 <= sample <= 255:
            raise ValueError("a colour's samples are 0 to 255")
    return (red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3


def open(board="auto", clock_hz=15_000_000, rotation=0):
    """Opens the board and brings its panel up, backlight on.

    board: "kernel" (the kernel's GPIO character device and spidev: every Pi, no root), "sim"
    (the simulated board, its settings from the BOARDSIM_* environment variables, its snapshots
    and report in BOARDSIM_OUT) or "auto" (the kernel backend on a Pi, the simulated board
    elsewhere). "register" is refused: the bcm2835 library cannot go into a Python module.
    clock_hz: the SPI clock asked for; the fastest the bus reaches at or below it is set
    (Board.clock_hz). 15 MHz is within the controller's rated write cycle; None keeps the
    library's start clock (the core clock / 128).
    rotation: 0, 90, 180 or 270 degrees clockwise; the joystick's arrows turn with the picture.

    Raises OSError (with errno) when the board cannot be used, ValueError for a bad argument.
    """
    opened = _open_board(board, clock_hz, rotation)
    _open_boards[:] = [b for b in _open_boards if not b.closed]
    _open_boards.append(opened)
    return opened


def _events(self, timeout=None):
    """Key events as they come; with a timeout (seconds), the iteration ends when none came in
    that time."""
    while True:
        event = self.wait_event(timeout)
        if event is None:
            return
        yield event


def _enter(self):
    return self


def _exit(self, *exc):
    self.close()
    return False


Board.events = _events
Board.__enter__ = _enter
Board.__exit__ = _exit


@_atexit.register
def _close_open_boards():
    # A board left open ends its use as the program ends (on the simulated board: the final
    # snapshot and the report).
    while _open_boards:
        _open_boards.pop().close()
