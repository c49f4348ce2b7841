# SPDX-License-Identifier: MIT
"""Key events from the simulated board's key script."""

import os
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
        # As Ctrl-C sends it: to the process.
        timer = threading.Timer(0.3, os.kill, args=(os.getpid(), signal.SIGINT))
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                board.wait_event()
        finally:
            timer.cancel()
        # The board is still usable after the interruption.
        assert board.wait_event(timeout=0.01) is None


def test_the_interpreter_runs_other_threads_while_a_wait_sleeps(sim, monkeypatch):
    monkeypatch.setenv("BOARDSIM_REALTIME", "1")
    monkeypatch.setenv("BOARDSIM_END", "20000")
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1

    with lcdboard.open(board="sim") as board:
        counter = threading.Thread(target=count)
        counter.start()
        try:
            before = counted[0]
            assert board.wait_event(timeout=0.5) is None
            during = counted[0] - before
        finally:
            stop.set()
            counter.join()
    # A wait that held the interpreter's lock would leave the counter standing: no byte code
    # runs in the wait to hand the lock over. Released, it counts through the wait (even on a
    # busy machine, far more than this).
    assert during > 100


def test_events_through_a_selector_then_the_end_of_the_run(sim, monkeypatch):
    import selectors

    monkeypatch.setenv("BOARDSIM_KEYS", "K1@100+100,K2@300+100")
    monkeypatch.setenv("BOARDSIM_END", "1000")
    got = []
    with pytest.raises(lcdboard.RunEnded):
        with lcdboard.open(board="sim") as board:
            selector = selectors.DefaultSelector()
            selector.register(board.events_fd(), selectors.EVENT_READ)
            for _ in range(100):
                assert selector.select(timeout=5.0), "the descriptor never became readable"
                event = board.wait_event(timeout=0)
                if event is not None:
                    got.append((event.input, event.kind))
    assert got == [("K1", "pressed"), ("K1", "released"), ("K2", "pressed"), ("K2", "released")]


def test_events_in_an_asyncio_loop(sim, monkeypatch):
    import asyncio

    monkeypatch.setenv("BOARDSIM_KEYS", "UP@100+100,K3@300+100")
    monkeypatch.setenv("BOARDSIM_END", "5000")
    monkeypatch.setenv("BOARDSIM_REALTIME", "1")

    async def main(board):
        loop = asyncio.get_running_loop()
        done = loop.create_future()
        got = []

        def readable():
            try:
                event = board.wait_event(timeout=0)
            except lcdboard.RunEnded:  # the run's end comes through the descriptor too
                if not done.done():
                    done.set_result(got)
                loop.remove_reader(fd)
                return
            if event is not None and not done.done():
                got.append(event.input)
                if event.input == "K3" and not done.done():
                    done.set_result(got)

        fd = board.events_fd()
        loop.add_reader(fd, readable)
        ticks = 0
        while not done.done():  # the loop keeps running other work meanwhile
            ticks += 1
            await asyncio.sleep(0.01)
        return got, ticks

    with lcdboard.open(board="sim") as board:
        got, ticks = asyncio.run(asyncio.wait_for(main(board), timeout=10))
    assert got == ["UP", "UP", "K3"]  # press and release of UP, then K3's press
    assert ticks > 5
