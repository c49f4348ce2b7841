# SPDX-License-Identifier: MIT
"""Text through the FreeType layer, pictures from a file and the drawing primitives, in the
frame's own coordinates (0, 0 is the top-left pixel)."""

import os

import numpy as np
import pytest

WHITE = 0xFFFF


def lit_columns(canvas, colour_test):
    columns = np.where(colour_test(canvas).any(axis=0))[0]
    return columns.min(), columns.max()


@pytest.mark.parametrize("align, side", [("left", "left"), ("right", "right"), ("centre", "middle")])
def test_text_aligns_in_its_width(board, align, side):
    board.fill(0)
    layout = board.text(0, 40, "Ab", size=20, colour=WHITE, width=128, align=align)
    assert layout.lines == 1 and 10 < layout.width < 40 and not layout.cut
    left, right = lit_columns(board.canvas, lambda c: c != 0)
    if side == "left":
        assert left <= 3
    elif side == "right":
        assert right >= 124
    else:
        assert abs((left + right) / 2 - 63.5) <= 3


def test_text_wraps_at_its_width(board):
    size = board.text_size("one two three four five", size=16, width=60, wrap=True)
    assert size.lines >= 3 and size.width <= 60 and size.height == size.lines * 16
    with pytest.raises(ValueError, match="width"):
        board.text(0, 0, "wrap me", wrap=True)
    with pytest.raises(ValueError):
        board.text(0, 0, "x", align="justified")


def test_utf8_beyond_ascii_draws(board):
    board.fill(0)
    layout = board.text(2, 2, "Grüße 漢字", size=16, colour=WHITE)
    assert layout.width > 40
    assert (board.canvas[2:20, 2:2 + layout.width] != 0).sum() > 80


def test_primitives_land_where_asked(board):
    board.fill(0)
    board.point(0, 0, WHITE)
    board.line(10, 5, 20, 5, 0xF800)
    board.rectangle(30, 30, 40, 40, 0x07E0, fill=True)
    board.circle(90, 90, 10, 0x001F)
    c = board.canvas
    assert c[0, 0] == WHITE and c[0, 1] == 0 and c[1, 0] == 0
    assert np.all(c[5, 10:21] == 0xF800) and c[5, 9] == 0 and c[5, 21] == 0
    assert np.all(c[30:41, 30:41] == 0x07E0) and c[29, 35] == 0 and c[41, 35] == 0
    assert c[90, 100] == 0x001F and c[80, 90] == 0x001F and c[90, 90] == 0
    flushed = board.flush()
    assert flushed.pixel_bytes > 0


def test_named_colours(board):
    board.fill("lime")
    assert np.all(board.canvas == 0x07E0)
    board.fill("navy")
    assert np.all(board.canvas == 0x0010)


def test_a_picture_from_a_file(board):
    source = os.environ["LCD_SOURCE_DIR"]
    board.fill(0)
    board.picture(os.path.join(source, "pic", "time.bmp"))
    # The clock face's picture: 128 x 128, drawn whole, not black.
    assert (board.canvas != 0).mean() > 0.9
