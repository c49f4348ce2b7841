# SPDX-License-Identifier: MIT
"""A luma.core device on the display board, so that luma's canvas, terminal, sprite system and
viewport run on it unchanged:

    from luma.core.render import canvas
    import lcdboard.luma

    device = lcdboard.luma.device()          # instead of st7735(spi(...), ...)
    with canvas(device) as draw:
        draw.rectangle(device.bounding_box, outline="white")
        draw.text((10, 40), "Hello", fill="yellow")

The geometry (128 x 128, RGB) and the board's pins are already right. display() hands the image
to the board, which converts it in C++ and sends only what changed, at 2 bytes a pixel. The
board is the device's `board` attribute, for its keys: `for event in device.board.events(): ...`.
"""

import luma.core.device
import luma.core.error

import lcdboard


class _BoardInterface:
    """What luma.core's device wants as its serial interface. The board's panel is driven
    through lcdboard; raw commands and data are not passed on."""

    def command(self, *cmd):
        raise NotImplementedError("the panel is driven through lcdboard; use display()")

    def data(self, data):
        raise NotImplementedError("the panel is driven through lcdboard; use display()")

    def cleanup(self):
        pass


class device(luma.core.device.device):
    """The display board as a luma.core device.

    rotate: 0, 1, 2 or 3 quarter turns clockwise, as luma's devices take it (done by the board
    as the frame goes out, not by Pillow). board: an open lcdboard.Board to use, or None to open
    one with board_name and clock_hz (see lcdboard.open). persist: leave the picture and the
    backlight as they are at cleanup.
    """

    def __init__(self, rotate=0, board=None, board_name="auto", clock_hz=15_000_000, persist=False,
                 **kwargs):
        super().__init__(serial_interface=_BoardInterface())
        if rotate not in (0, 1, 2, 3):
            raise luma.core.error.DeviceDisplayModeError(
                f"rotate is 0, 1, 2 or 3 quarter turns, not {rotate!r}")
        self.capabilities(lcdboard.WIDTH, lcdboard.HEIGHT, rotate, mode="RGB")
        self.persist = persist
        self._owns_board = board is None
        self.board = board if board is not None else lcdboard.open(
            board=board_name, clock_hz=clock_hz, rotation=rotate * 90)
        self._turned_by_board = self.board.rotation == rotate * 90

    def preprocess(self, image):
        # The board turns the frame itself when it was opened with the rotation.
        if self._turned_by_board:
            return image
        return super().preprocess(image)

    def display(self, image):
        """Shows a Pillow image of the device's size (any mode; luma's canvas gives RGB)."""
        if image.size != self.size:
            raise luma.core.error.DeviceDisplayModeError(
                f"the image is {image.size[0]} x {image.size[1]}, the device "
                f"{self.width} x {self.height}")
        self.board.display(self.preprocess(image))

    def backlight(self, is_enabled):
        """Switches the backlight on or off (it has no levels)."""
        self.board.backlight(bool(is_enabled))

    def hide(self):
        """The panel's sleep: the picture off, its memory kept."""
        self.board.sleep()

    def show(self):
        """Out of sleep, the picture back."""
        self.board.wake()

    def contrast(self, level):
        """The panel has no contrast setting and the backlight no levels: the level is checked
        (0 to 255) and otherwise has no effect, as with luma's own drivers of this controller."""
        if not 0 <= level <= 255:
            raise ValueError("a contrast level is 0 to 255")

    def command(self, *cmd):
        self._serial_interface.command(*cmd)

    def data(self, data):
        self._serial_interface.data(data)

    def cleanup(self):
        """Ends the device's use: unless persist, the panel cleared and asleep, the backlight
        off; then the board is closed (if the device opened it). Safe to call again."""
        if self.board.closed:
            return
        try:
            if not self.persist:
                self.clear()
                self.hide()
                self.backlight(False)
        except lcdboard.RunEnded:
            pass  # the simulated run is over already: nothing more reaches the panel
        finally:
            if self._owns_board:
                self.board.close()
