# SPDX-License-Identifier: MIT
"""The simulated board for the Python module's tests: each test gets an output folder of its own
and the board's settings in the environment, and the glass and report to look at."""

import os
import re

import pytest
from PIL import Image

import lcdboard


class SimRun:
    def __init__(self, out):
        self.out = out

    def snapshots(self):
        return sorted(name for name in os.listdir(self.out) if name.endswith(".png"))

    def glass(self, name_part="final"):
        """The snapshot whose name holds name_part, as an RGB image."""
        names = [name for name in self.snapshots() if name_part in name]
        assert len(names) == 1, f"snapshots for {name_part!r}: {self.snapshots()}"
        return Image.open(os.path.join(self.out, names[0])).convert("RGB")

    def report(self):
        with open(os.path.join(self.out, "report.txt"), encoding="utf-8") as file:
            return file.read()

    def stage_bytes(self):
        """The bytes of each stage of the report, in order."""
        rows = []
        for line in self.report().splitlines():
            match = re.match(r"^(\S.*?)\s{2,}(\d+)\s+(\d+)\s+(\d+)\s", line)
            if match and match.group(1) != "all":
                rows.append((match.group(1), int(match.group(2))))
        return rows


@pytest.fixture
def sim(tmp_path, monkeypatch):
    """Settings for a simulated run: no key script, no end, outputs in a folder of the test's."""
    out = tmp_path / "sim-out"
    for name in list(os.environ):
        if name.startswith("BOARDSIM_"):
            monkeypatch.delenv(name)
    monkeypatch.setenv("BOARDSIM_OUT", str(out))
    monkeypatch.setenv("BOARDSIM_KEYS", "")
    monkeypatch.setenv("BOARDSIM_STAGES", "one,two,three,four,five,six")
    return SimRun(str(out))


@pytest.fixture
def board(sim):
    """An open simulated board, closed after the test."""
    opened = lcdboard.open(board="sim")
    yield opened
    opened.close()
