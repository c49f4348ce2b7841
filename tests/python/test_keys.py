# SPDX-License-Identifier: MIT
"""Key events from the simulated board's key script."""

import signal
import threading

import pytest

import lcdboard


def kinds(events):
    return [(event.input, event.kind) for event in events]


def test_press_repeat_release_and_the_end_of_the_run(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_KEYS", "K1@100+750,UP@1500+100")
    monkeypatch.setenv("BOARDSIM_END", "2000")
    got = []
    with pytest.raises(lcdboard.RunEnded) as ended:
        with lcdboard.open(board="sim") as board:
            board.key_settings(debounce_ms=5, repeat_delay_ms=500, repeat_rate=10)
            for event in board.events():
                got.append(event)
    assert ended.value.code == 0
    assert kinds(got) == [
        ("K1", "pressed"),
        ("K1", "repeat"),
        ("K1", "repeat"),
        ("K1", "repeat"),
        ("K1", "released"),
        ("UP", "pressed"),
        ("UP", "released"),
    ]
    press, first_repeat, second_repeat = got[0], got[1], got[2]
    assert first_repeat.time - press.time == pytest.approx(0.5, abs=1e-6)
    assert second_repeat.time - first_repeat.time == pytest.approx(0.1, abs=1e-6)
    assert got[4].time - press.time == pytest.approx(0.75, abs=0.002)
    assert sim.snapshots()[-1].endswith("final.png")


def test_a_timeout_gives_none(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_KEYS", "K2@500+100")
    monkeypatch.setenv("BOARDSIM_END", "5000")
    with lcdboard.open(board="sim") as board:
        start = board.now()
        assert board.wait_event(timeout=0.2) is None
        assert board.now() - start == pytest.approx(0.2, abs=0.002)
        assert board.wait_event(timeout=1.0).kind == "pressed"
        assert list(board.events(timeout=0.5)) and board.wait_event(timeout=0) is None


def test_arrows_turn_with_the_rotation(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_KEYS", "UP@100+50,RIGHT@300+50,K1@500+50")
    monkeypatch.setenv("BOARDSIM_END", "5000")
    with lcdboard.open(board="sim", rotation=90) as board:
        pressed = [e.input for e in board.events(timeout=1.0) if e.kind == "pressed"]
    # Turned a quarter clockwise, the board's up points to the reader's left.
    assert pressed == ["LEFT", "UP", "K1"]


def test_a_signal_ends_a_wait_with_keyboard_interrupt(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_REALTIME", "1")
    monkeypatch.setenv("BOARDSIM_END", "20000")
    with lcdboard.open(board="sim") as board:
        timer = threading.Timer(0.3, signal.raise_signal, args=(signal.SIGINT,))
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                board.wait_event()
        finally:
            timer.cancel()
        # The board is still usable after the interruption.
        assert board.wait_event(timeout=0.01) is None
