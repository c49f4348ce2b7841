# SPDX-License-Identifier: MIT
"""luma.core's own drawing on the board's luma device: its canvas, terminal, viewport and sprite
system, with the one changed line."""

import numpy as np
import pytest
from luma.core.render import canvas
from luma.core.sprite_system import framerate_regulator
from luma.core.virtual import terminal, viewport
from PIL import Image, ImageDraw, ImageFont

import lcdboard
import lcdboard.luma


def widened(image):
    """What the glass shows for an RGB image: each sample to the panel's 5 or 6 bits, then back
    to 8 by repeating its top bits."""
    rgb = np.asarray(image.convert("RGB")).astype(np.uint16)
    r5, g6, b5 = rgb[..., 0] >> 3, rgb[..., 1] >> 2, rgb[..., 2] >> 3
    return np.stack([r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2], axis=-1)


def drawing(draw, size):
    draw.rectangle((0, 0, size[0] - 1, size[1] - 1), outline="white")
    draw.rectangle((10, 10, 50, 30), fill=(255, 128, 0))
    draw.text((20, 60), "Hello, luma", fill="yellow", font=ImageFont.load_default())


def test_a_luma_canvas_drawing_shows_on_the_glass(sim):
    device = lcdboard.luma.device(board_name="sim")
    assert device.size == (128, 128) and device.mode == "RGB"
    with canvas(device) as draw:
        drawing(draw, device.size)
    device.board.delay(1.0)  # a stage: its snapshot
    device.cleanup()
    expected = Image.new("RGB", (128, 128))
    drawing(ImageDraw.Draw(expected), (128, 128))
    glass = np.asarray(sim.glass("one"))
    assert np.array_equal(glass, widened(expected))
    # cleanup cleared the panel and put it to sleep with the backlight off
    assert device.board.closed
    assert not np.asarray(sim.glass("final")).any()


@pytest.mark.parametrize("rotate", [1, 2, 3])
def test_rotation_as_luma_turns_it(sim, rotate):
    device = lcdboard.luma.device(board_name="sim", rotate=rotate)
    with canvas(device) as draw:
        draw.rectangle((0, 0, 30, 10), fill="red")
    device.board.delay(1.0)
    device.cleanup()
    expected = Image.new("RGB", (128, 128))
    ImageDraw.Draw(expected).rectangle((0, 0, 30, 10), fill="red")
    expected = expected.rotate(-90 * rotate)  # luma's rotate: clockwise
    assert np.array_equal(np.asarray(sim.glass("one")), widened(expected))


def test_terminal_viewport_and_sprites_run_unchanged(sim):
    device = lcdboard.luma.device(board_name="sim", persist=True)
    term = terminal(device, animate=False)
    term.println("lcdboard")
    term.puts("terminal")
    virtual = viewport(device, width=256, height=256)
    with canvas(virtual) as draw:
        draw.rectangle((128, 0, 255, 127), fill="blue")
    virtual.set_position((128, 0))
    regulator = framerate_regulator(fps=0)
    with regulator:
        pass
    device.board.delay(1.0)
    device.cleanup()
    assert np.all(np.asarray(sim.glass("one")) == (0, 0, 255))
    assert np.all(np.asarray(sim.glass("final")) == (0, 0, 255))  # persist: left as it was


def test_the_device_keeps_luma_s_contract(sim):
    device = lcdboard.luma.device(board_name="sim")
    with pytest.raises(Exception, match="64 x 64"):
        device.display(Image.new("RGB", (64, 64)))
    device.contrast(128)
    with pytest.raises(ValueError):
        device.contrast(256)
    device.hide()
    device.show()
    device.backlight(False)
    with pytest.raises(NotImplementedError):
        device.command(0x01)
    device.cleanup()
    device.cleanup()


def test_a_board_of_one_s_own(sim):
    with lcdboard.open(board="sim") as board:
        device = lcdboard.luma.device(board=board)
        device.display(Image.new("RGB", (128, 128), (0, 255, 0)))
        assert board.canvas[64, 64] == 0x07E0
        device.cleanup()
        assert board.closed is False  # the caller's board stays open
