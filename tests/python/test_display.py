# SPDX-License-Identifier: MIT
"""Frames to the panel: Pillow images and numpy arrays, what goes out on the wire, the canvas."""

import numpy as np
import pytest
from PIL import Image

import lcdboard

RED = 0xF800
GREEN = 0x07E0
BLUE = 0x001F


def test_a_full_frame_then_nothing_for_the_same_then_a_small_change(sim, board):
    first = board.display(Image.new("RGB", (128, 128), (255, 0, 0)))
    assert (first.windows, first.pixel_bytes) == (1, 32768)
    board.delay(1.0)
    again = board.display(Image.new("RGB", (128, 128), (255, 0, 0)))
    assert (again.windows, again.pixel_bytes) == (0, 0)
    board.delay(1.0)
    changed = Image.new("RGB", (128, 128), (255, 0, 0))
    changed.paste((0, 0, 255), (30, 40, 40, 50))
    small = board.display(changed)
    assert (small.windows, small.pixel_bytes) == (1, 200)
    board.delay(1.0)
    board.close()
    stages = dict(sim.stage_bytes())
    # The window's 11 bytes and the pixels: 32,779 for the frame, 211 for the 10 x 10 square.
    assert stages["one"] == 32779
    assert stages["two"] == 0
    assert stages["three"] == 211
    glass = sim.glass("final")
    assert glass.getpixel((35, 45)) == (0, 0, 255)
    assert glass.getpixel((29, 45)) == (255, 0, 0)
    assert glass.getpixel((0, 0)) == (255, 0, 0)


@pytest.mark.parametrize(
    "mode, colour, expected",
    [
        ("RGB", (255, 255, 0), 0xFFE0),
        ("RGBA", (0, 255, 0, 0), GREEN),  # alpha is dropped, as Pillow's convert("RGB") does
        ("RGBX", (0, 0, 255, 0), BLUE),
        ("L", 255, 0xFFFF),
        ("L", 0x84, 0x8430),  # grey: the top bits of each sample
        ("1", 1, 0xFFFF),
        ("P", 0, None),  # palette: through Pillow's conversion
        ("I;16", 0, 0x0000),
        ("CMYK", (0, 255, 255, 0), RED),
        ("HSV", (0, 0, 255), 0xFFFF),
    ],
)
def test_modes_are_converted(board, mode, colour, expected):
    image = Image.new(mode, (128, 128), colour)
    if mode == "P":
        image.putpalette([0x10, 0x20, 0x30] + [0] * 765)
        expected = (0x10 & 0xF8) << 8 | (0x20 & 0xFC) << 3 | 0x30 >> 3
    board.display(image)
    assert np.all(board.canvas == expected)


def test_numpy_frames_of_both_kinds(board):
    rgb = np.zeros((128, 128, 3), dtype=np.uint8)
    rgb[:, :, 0] = np.arange(128, dtype=np.uint8)[None, :] * 2
    board.display(rgb)
    assert board.canvas[5, 127] == (254 & 0xF8) << 8
    assert board.canvas[5, 8] == (16 & 0xF8) << 8
    frame = np.full((128, 128), BLUE, dtype=np.uint16)
    result = board.display(frame)
    assert result.pixel_bytes == 32768
    assert np.all(board.canvas == BLUE)
    # Big-endian values are the same colours.
    board.display(np.full((128, 128), GREEN, dtype=">u2"))
    assert np.all(board.canvas == GREEN)
    # A view with strides of its own (every second column of a wider array, channels reversed).
    wide = np.zeros((128, 256, 3), dtype=np.uint8)
    wide[:, ::2, 2] = 255
    board.display(wide[:, ::2, ::-1])
    assert np.all(board.canvas == RED)


def test_fit_scales_with_the_aspect_kept(sim, board):
    wide = Image.new("RGB", (256, 64), (0, 255, 0))
    board.display(wide, fit=True, background=(0, 0, 255))
    canvas = board.canvas
    # 256 x 64 fitted: 128 x 32, centred from row 48.
    assert canvas[64, 64] == GREEN
    assert canvas[10, 64] == BLUE and canvas[100, 64] == BLUE
    assert np.all(canvas[48:80, :] == GREEN)


def test_the_canvas_is_a_writable_view_flushed_on_request(sim, board):
    board.display(Image.new("RGB", (128, 128)))
    view = board.canvas
    assert view.shape == (128, 128) and view.dtype == np.uint16
    view[100:110, 0:10] = GREEN
    assert board.canvas[105, 5] == GREEN  # the same memory
    result = board.flush()
    assert (result.windows, result.pixel_bytes) == (1, 200)
    assert board.flush().pixel_bytes == 0
    board.close()
    assert sim.glass().getpixel((5, 105)) == (0, 255, 0)


@pytest.mark.parametrize(
    "image, message",
    [
        (Image.new("RGB", (127, 128)), "127 x 128"),
        (np.zeros((128, 128, 2), dtype=np.uint8), "numpy frame"),
        (np.zeros((128, 128), dtype=np.int32), "numpy frame"),
        (np.zeros((0, 128, 3), dtype=np.uint8), "no pixels"),
    ],
)
def test_bad_frames_are_value_errors(board, image, message):
    with pytest.raises(ValueError, match=message):
        board.display(image)


def test_what_is_not_a_picture_is_a_type_error(board):
    with pytest.raises(TypeError):
        board.display("picture.png")


def test_rgb565_helper():
    assert lcdboard.rgb565(255, 255, 255) == 0xFFFF
    assert lcdboard.rgb565(0x10, 0x20, 0x30) == 0x1106
    with pytest.raises(ValueError):
        lcdboard.rgb565(256, 0, 0)
