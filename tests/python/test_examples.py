# SPDX-License-Identifier: MIT
"""The Python examples run on the simulated board as a user starts them: each ends with status 0
and leaves the snapshots its key script makes."""

import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("LCD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples", "python")


def run_example(tmp_path, name, *arguments, keys="", end=None):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("BOARDSIM_")}
    environment.update(BOARDSIM_OUT=str(tmp_path / "out"), BOARDSIM_KEYS=keys)
    if end is not None:
        environment["BOARDSIM_END"] = str(end)
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *arguments],
                          env=environment, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done, sorted(os.listdir(tmp_path / "out"))


def test_photo_with_a_caption(tmp_path):
    _, snapshots = run_example(tmp_path, "photo_caption.py",
                               os.path.join(SOURCE, "pic", "time.bmp"), "Grüße 漢字")
    assert "report.txt" in snapshots and snapshots[-2].endswith("final.png")


def test_photo_that_cannot_be_read_says_so(tmp_path):
    environment = dict(os.environ, BOARDSIM_OUT=str(tmp_path / "out"), BOARDSIM_KEYS="")
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "photo_caption.py"),
                           str(tmp_path / "missing.jpg"), "x"],
                          env=environment, capture_output=True, text=True, timeout=120)
    assert done.returncode == 1 and "missing.jpg" in done.stderr


def test_joystick_menu_ends_on_k3(tmp_path):
    _, snapshots = run_example(tmp_path, "joystick_menu.py",
                               keys="DOWN@100+50,DOWN@300+50,PRESS@600+50,K3@900+50", end=5000)
    assert [name for name in snapshots if "held" in name] == [
        "02-DOWN-held.png", "03-DOWN-held.png", "04-PRESS-held.png"]
    # K3 ends the menu before its release: no snapshot of it held.


@pytest.mark.parametrize("name", ["animation.py", "luma_terminal.py"])
def test_runs_to_its_end(tmp_path, name):
    done, snapshots = run_example(tmp_path, name, *(["1"] if name == "animation.py" else []))
    assert snapshots[-2].endswith("final.png")
    if name == "animation.py":
        assert "fps" in done.stdout
