# SPDX-License-Identifier: MIT
"""Pillow images of several modes on the glass, against golden snapshots. After an intended
change, LCD_UPDATE_GOLDENS=1 writes them anew (look at them before committing)."""

import os

import numpy as np
import pytest
from PIL import Image, ImageDraw

import lcdboard

GOLDENS = os.environ.get("LCD_PYTHON_GOLDENS", os.path.join(os.path.dirname(__file__), "goldens"))


def drawn_picture():
    """Gradients, primaries, thin lines and text: what each conversion has to keep."""
    image = Image.new("RGB", (128, 128))
    pixels = np.zeros((128, 128, 3), dtype=np.uint8)
    ramp = np.arange(128, dtype=np.uint16) * 2
    pixels[:64, :, 0] = ramp[None, :]
    pixels[:64, :, 1] = ramp[:64, None] * 2 % 256
    pixels[:64, :, 2] = 255 - ramp[None, :]
    image = Image.fromarray(pixels)
    draw = ImageDraw.Draw(image)
    for i, colour in enumerate([(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]):
        draw.rectangle((4 + i * 30, 70, 28 + i * 30, 94), fill=colour)
    draw.line((0, 100, 127, 127), fill=(255, 255, 0))
    draw.text((6, 106), "lcdboard 0123", fill=(255, 255, 255))
    return image


MODES = {
    "RGB": lambda image: image,
    "RGBA": lambda image: image.convert("RGBA"),
    "L": lambda image: image.convert("L"),
    "P": lambda image: image.convert("P", palette=Image.Palette.ADAPTIVE, colors=16),
    "1": lambda image: image.convert("1"),
    "CMYK": lambda image: image.convert("CMYK"),
}


@pytest.mark.parametrize("mode", MODES)
def test_each_mode_on_the_glass_as_its_golden(sim, mode):
    image = MODES[mode](drawn_picture())
    assert image.mode == mode
    with lcdboard.open(board="sim") as board:
        board.display(image)
    glass = sim.glass("final")
    golden = os.path.join(GOLDENS, f"mode-{mode}.png")
    if os.environ.get("LCD_UPDATE_GOLDENS") == "1":
        glass.save(golden)
    expected = Image.open(golden).convert("RGB")
    got, want = np.asarray(glass), np.asarray(expected)
    differ = np.argwhere((got != want).any(axis=-1))
    assert not len(differ), (
        f"{len(differ)} pixels differ from {golden}, the first at (x, y) = "
        f"{tuple(differ[0][::-1])}: {tuple(got[tuple(differ[0])])} instead of "
        f"{tuple(want[tuple(differ[0])])}")
