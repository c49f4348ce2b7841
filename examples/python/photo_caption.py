#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A photo fitted to the panel with a UTF-8 caption over a band at its foot.

    photo_caption.py PICTURE "Grüße aus Köln"
    BOARDSIM_OUT=sim-out PYTHONPATH=build/python /usr/bin/python3 examples/python/photo_caption.py pic/time.bmp "10:10 Uhr"
"""

import sys

import lcdboard


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} PICTURE CAPTION", file=sys.stderr)
        return 2
    picture, caption = argv[1], argv[2]
    try:
        with lcdboard.open() as board:
            board.fill(0x0000)
            board.picture(picture, fit=True)
            board.rectangle(0, 104, 127, 127, (0, 0, 0), fill=True)
            board.text(0, 106, caption, size=16, colour="white", width=128, align="centre")
            board.flush()
            board.delay(1.0)
    except OSError as error:
        print(f"photo_caption: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
