# SPDX-License-Identifier: MIT
"""Errors as Python exceptions, never a crash of the interpreter."""

import errno

import pytest

import lcdboard


def test_a_board_that_cannot_start_is_an_os_error(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_FAIL_INIT", "1")
    with pytest.raises(OSError) as raised:
        lcdboard.open(board="sim")
    assert raised.value.errno == errno.EIO
    assert "BOARDSIM_FAIL_INIT" in raised.value.strerror
    monkeypatch.delenv("BOARDSIM_FAIL_INIT")
    lcdboard.open(board="sim").close()  # and the next start works


def test_the_simulated_board_needs_no_root_rights(sim, monkeypatch):
    # It is a backend of its own, not the register library: a process without root rights
    # (BOARDSIM_ROOT=0) opens it as any other.
    monkeypatch.setenv("BOARDSIM_ROOT", "0")
    with lcdboard.open(board="sim") as board:
        assert board.backend == "sim"


def test_a_malformed_setting_is_an_os_error_naming_it(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_KEYS", "K9@1+1")
    with pytest.raises(OSError, match="BOARDSIM_KEYS") as raised:
        lcdboard.open(board="sim")
    assert raised.value.errno == errno.EINVAL


def test_one_board_at_a_time(board):
    with pytest.raises(OSError) as raised:
        lcdboard.open(board="sim")
    assert raised.value.errno == errno.EBUSY


def test_backends_that_cannot_run_here_are_refused_clearly(sim):
    # The register backend is not in the module (Debian's bcm2835 library is a static library
    # for programs); the kernel backend is, and on a machine without the board's GPIO chip and
    # spidev it says what is missing.
    with pytest.raises(OSError, match="register") as raised:
        lcdboard.open(board="register")
    assert raised.value.errno == errno.ENOTSUP
    with pytest.raises(OSError) as raised:
        lcdboard.open(board="kernel")
    assert raised.value.errno != 0 and raised.value.strerror
    lcdboard.open(board="sim").close()  # nothing was left open


@pytest.mark.parametrize(
    "arguments",
    [dict(board="pi"), dict(rotation=45), dict(clock_hz=0), dict(clock_hz=-5)],
)
def test_bad_arguments_are_value_errors(sim, arguments):
    with pytest.raises(ValueError):
        lcdboard.open(**arguments)


def test_a_closed_board_refuses_calmly(sim):
    with lcdboard.open(board="sim") as board:
        pass
    assert board.closed
    for call in (board.flush, lambda: board.fill(0), lambda: board.wait_event(0)):
        with pytest.raises(ValueError, match="closed"):
            call()
    board.close()  # twice is fine


@pytest.mark.parametrize(
    "call",
    [
        lambda b: b.fill(0x10000),
        lambda b: b.fill("#12345"),
        lambda b: b.fill((1, 2)),
        lambda b: b.fill((300, 0, 0)),
        lambda b: b.line(0, 0, -1, 5, 0),
        lambda b: b.circle(10, 10, 5, 0, width=9),
        lambda b: b.text(0, 0, "x", size=0),
        lambda b: b.delay(-1),
        lambda b: b.wait_event(-1),
        lambda b: b.key_settings(debounce_ms=-1),
    ],
)
def test_bad_drawing_arguments_are_value_errors(board, call):
    with pytest.raises(ValueError):
        call(board)


def test_pictures_and_faces_that_cannot_be_read(board, tmp_path):
    with pytest.raises(OSError) as raised:
        board.picture(str(tmp_path / "missing.png"))
    assert "missing.png" in str(raised.value)
    broken = tmp_path / "broken.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    with pytest.raises(OSError, match="broken.png"):
        board.picture(str(broken))
    with pytest.raises(OSError):
        board.text(0, 0, "x", face=str(tmp_path / "no-face.ttf"))
