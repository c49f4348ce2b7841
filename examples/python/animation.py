#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A ball bouncing over a changing bar chart, drawn with Pillow, with its frame rate: only what
changed goes out, so small changes run fast.   animation.py [SECONDS]
"""

import math
import sys
import time

from PIL import Image, ImageDraw

import lcdboard


def main(argv):
    seconds = float(argv[1]) if len(argv) > 1 else 5.0
    with lcdboard.open(clock_hz=15_000_000) as board:
        x, y, dx, dy = 20.0, 30.0, 2.3, 1.7
        frames, start = 0, board.now()
        wall = time.perf_counter()
        rate = 0.0
        while board.now() - start < seconds:
            image = Image.new("RGB", (128, 128), (0, 0, 40))
            draw = ImageDraw.Draw(image)
            for i in range(8):
                height = 20 + 15 * math.sin(frames / 15 + i)
                draw.rectangle((4 + i * 15, 127 - height, 14 + i * 15, 127), fill=(0, 150, 60))
            x, y = x + dx, y + dy
            if not 0 <= x <= 112:
                dx = -dx
            if not 0 <= y <= 70:
                dy = -dy
            draw.ellipse((x, y, x + 15, y + 15), fill=(255, 210, 0))
            draw.text((2, 2), f"{rate:5.1f} fps", fill=(255, 255, 255))
            board.display(image)
            frames += 1
            elapsed = board.now() - start
            rate = frames / elapsed if elapsed > 0 else 0.0
        print(f"{frames} frames in {board.now() - start:.2f} s on the board's clock: {rate:.1f} fps "
              f"({frames / (time.perf_counter() - wall):.1f} fps of host time)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
