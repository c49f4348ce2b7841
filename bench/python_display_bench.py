#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's frames side by side with luma.lcd's driver of the same controller:
bytes on the wire and host time per frame, for a full frame, a 10 x 10 change and an animation.
Our device runs on the simulated board (its bytes as the board counted them, its virtual time on
the bus at 31.25 MHz); luma's driver writes to a serial interface that only counts.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_display_bench.py
"""

import os
import sys
import tempfile
import time

from PIL import Image, ImageDraw

FRAMES = 200
CLOCK_HZ = 31_250_000


class CountingSerial:
    """luma's serial interface, counting what the driver hands it."""

    def __init__(self):
        self.bytes = 0

    def command(self, *cmd):
        self.bytes += len(cmd)

    def data(self, data):
        self.bytes += len(data)

    def cleanup(self):
        pass


class NoGpio:
    """The backlight pin of luma's driver, going nowhere."""

    OUT = 0
    HIGH = 1
    LOW = 0

    def setup(self, *args, **kwargs):
        pass

    def output(self, *args):
        pass

    def cleanup(self, *args):
        pass


def frames_full():
    a = Image.new("RGB", (128, 128), (200, 30, 30))
    b = Image.new("RGB", (128, 128), (30, 30, 200))
    return [a if i % 2 == 0 else b for i in range(FRAMES)]


def frames_small():
    base = Image.new("RGB", (128, 128), (20, 20, 20))
    marked = base.copy()
    marked.paste((255, 255, 0), (60, 60, 70, 70))
    return [marked if i % 2 == 0 else base for i in range(FRAMES)]


def frames_animation():
    background = Image.new("RGB", (128, 128), (0, 0, 40))
    draw = ImageDraw.Draw(background)
    for x in range(0, 128, 16):
        draw.rectangle((x, 100, x + 10, 127), fill=(0, 120, 0))
    frames = []
    for i in range(FRAMES):
        frame = background.copy()
        x = (i * 3) % 108
        y = 20 + (i * 2) % 60
        ImageDraw.Draw(frame).ellipse((x, y, x + 19, y + 19), fill=(255, 200, 0))
        frames.append(frame)
    return frames


def measure(display, frames, count_bytes, clock=None):
    """Bytes and host time a frame over the frames after the first (which fills the panel)."""
    display(frames[0])
    before = count_bytes()
    virtual = clock() if clock else None
    start = time.perf_counter()
    for frame in frames[1:]:
        display(frame)
    host = (time.perf_counter() - start) / (len(frames) - 1)
    per_frame = (count_bytes() - before) / (len(frames) - 1)
    wire = (clock() - virtual) / (len(frames) - 1) if clock else None
    return per_frame, host, wire


def ours(cases):
    import lcdboard

    results = {}
    with tempfile.TemporaryDirectory() as out:
        os.environ.update(BOARDSIM_OUT=out, BOARDSIM_KEYS="")
        with lcdboard.open(board="sim", clock_hz=CLOCK_HZ) as board:
            for name, frames in cases.items():
                results[name] = measure(board.display, frames, board.bytes_sent, board.now)
            # Conversion and planning alone: an unchanged frame sends nothing.
            same = frames_full()[0]
            board.display(same)
            start = time.perf_counter()
            for _ in range(FRAMES):
                board.display(same)
            results["conversion"] = (time.perf_counter() - start) / FRAMES
            results["clock"] = board.clock_hz
    return results


def luma_st7735(cases):
    from luma.lcd.device import st7735

    results = {}
    serial = CountingSerial()
    device = st7735(serial, width=128, height=128, rotate=0, gpio=NoGpio())
    for name, frames in cases.items():
        results[name] = measure(device.display, frames, lambda: serial.bytes)
    return results


def main():
    cases = {"full frame": frames_full(), "10 x 10 change": frames_small(),
             "animation": frames_animation()}
    mine = ours(cases)
    theirs = luma_st7735(cases)
    bound = 8 / CLOCK_HZ
    print(f"SPI clock {mine['clock'] / 1e6:.2f} MHz, {FRAMES} frames each")
    print(f"{'case':<16}{'lcdboard bytes':>16}{'host ms':>10}{'bus share':>11}"
          f"{'luma bytes':>13}{'host ms':>10}")
    for name in cases:
        b, host, wire = mine[name]
        share = (b * bound / wire) if wire else float("nan")
        lb, lhost, _ = theirs[name]
        print(f"{name:<16}{b:>16,.0f}{host * 1e3:>10.3f}{share:>11.4f}{lb:>13,.0f}{lhost * 1e3:>10.3f}")
    print(f"display() of an unchanged full frame (conversion and planning): "
          f"{mine['conversion'] * 1e3:.3f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
