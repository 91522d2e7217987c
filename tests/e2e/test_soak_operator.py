"""Soaks of the receive screen: a random operator in every receive mode, and a hundred restarts of a mode.

NIVORA_SOAK_MINUTES sets the long form: the random operator's minutes in all, shared among the modes, and
the minutes for which modes are restarted. Without it, the short forms run. NIVORA_SOAK_SEED repeats a run.
"""
import os
import random
import re
import time
from pathlib import Path

import numpy as np
import pytest

import par_files
import signals
from random_operator import RandomOperator, window_rectangles
from screen import CELLS
from station import BUILD

RECEIVE_MODES = par_files.MODES[:par_files.MODES.index("qrss") + 1]
MINUTES = float(os.environ.get("NIVORA_SOAK_MINUTES", 0))
SHORT_ACTIONS = 120
SHORT_RESTARTS = 100
RESIDENT_MARGIN_KIB = 1024
WATERFALL_SCALE_PIXELS = 20  # the frequency scale atop the main waterfall, at font scale 2
SANITIZED = re.search(r"(?m)^NIVORA_SANITIZE:STRING=.", (BUILD / "CMakeCache.txt").read_text()) is not None
# Second FFT and AFC, so that every window of a receive mode is open.
ALL_WINDOWS = {"Enable second FFT": 1, "Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150}


def seed_for(name):
    seed = int(os.environ.get("NIVORA_SOAK_SEED", random.SystemRandom().randrange(2**32)))
    print(f"{name}: seed {seed} (NIVORA_SOAK_SEED={seed} repeats it)")
    return seed


@pytest.fixture
def band(tmp_path):
    """A strong and a weak tone in noise: a waterfall with something in it, at any level."""
    rate, seconds = 48000, 6
    samples = signals.tone(rate, seconds, 6000) + signals.tone(rate, seconds, -9000, 0.003) + \
        signals.noise(rate, seconds, 0.01)
    return signals.write_wav(tmp_path / "band.wav", rate, samples)


def waterfall_picture(station):
    """The rows and columns of the main waterfall's picture, or None where the operator has left it no room. Left
    out are what never moves: the window's frame, the time stamps at the left and the level fields on the two
    text rows above the spectrum."""
    left, top, right, bottom = window_rectangles(station.folder)["rec_wg"]
    border = par_files.read(station.folder / "rec_wg")["yborder"]
    width, height = CELLS[station.font_scale]
    rows = slice(max(top + WATERFALL_SCALE_PIXELS, 0), border - 2 * height - 4)
    columns = slice(max(left + 2 + len("00.00.00 ") * width, 0), right - 2 * width)
    if rows.stop - rows.start < WATERFALL_SCALE_PIXELS or columns.stop <= columns.start:
        return None
    return rows, columns


def waterfall_advances(station):
    """Twice a picture of the main waterfall that differs from the one before, under a colour scale that shows the
    band. Where the operator has left no room for the picture, the spectrum below must move."""
    area = waterfall_picture(station)
    if area is None:
        left, top, right, bottom = window_rectangles(station.folder)["rec_wg"]
        area = (slice(max(top + WATERFALL_SCALE_PIXELS, 0), max(bottom, top + 1)),
                slice(max(left, 0), max(right, left + 1)))
    for _ in range(2):
        before = station.screen().pixels[area].copy()
        station.wait_until(lambda: not np.array_equal(station.screen().pixels[area], before), "the waterfall to move")


def leave_and_return_under_the_usual_colours(station):
    """X, the usual colour scale put into the main waterfall's file, and B back into the mode. The operator may have
    left a scale that paints every level black or white, and the picture would stand still while the waterfall
    runs. Enter first closes a field or a help text that would take the X."""
    station.keys("Return", "Return", "x")
    station.wait_for("B = Back to")
    par_files.edit(station.folder / "rec_wg", {"wat. db zero": 20.0, "wat. db gain": 0.25})
    station.keys("b")
    station.wait_for_receiver()


def start_receiver(station):
    """Key 2, and the receive screen; a screen that says a file is damaged fails."""
    station.keys("2")
    station.wait_until(lambda: {"Cmds", "Scre", "Wdsp"} <= set(station.threads()) or "rror" in station.screen().text,
                       "the receiver or an error")
    assert "rror" not in station.screen().text, station.screen().text


def stored_files(station):
    return {path.name: path.read_bytes() for path in sorted(station.folder.iterdir()) if path.is_file()}


@pytest.mark.soak
@pytest.mark.sanitized
@pytest.mark.parametrize("mode", RECEIVE_MODES)
def test_a_random_operator_breaks_nothing_and_every_window_file_is_read_back(station, band, mode):
    seed = seed_for(mode)
    station.play(band, mode, ALL_WINDOWS)
    waterfall_advances(station)
    operator = RandomOperator(station, seed)
    deadline = time.monotonic() + MINUTES * 60 / len(RECEIVE_MODES)
    while operator.actions < SHORT_ACTIONS if not MINUTES else time.monotonic() < deadline:
        operator.act()
        if operator.actions % 20 == 0:  # a hang shows at the next wait for the program, at the latest at the end
            assert station.process.poll() is None, f"the program ended with {station.process.returncode}\n{station.console}"
            assert "INTERNAL ERROR" not in station.screen()
    print(f"{mode}: {operator.actions} actions {operator.done}")
    leave_and_return_under_the_usual_colours(station)  # which also ends the pauses
    waterfall_advances(station)
    station.keys("Return", "Return", "x")
    station.wait_for("B = Back to")
    station.quit()

    written = stored_files(station)
    assert set(window_rectangles(station.folder)) >= {"rec_wg", "rec_bg", "rec_fg", "rec_hg"}
    station.start()
    start_receiver(station)
    waterfall_advances(station)
    assert stored_files(station) == written
    station.quit()
    assert stored_files(station) == written


def resident_kib(station):
    return int(next(line for line in Path(f"/proc/{station.process.pid}/status").read_text().splitlines()
                    if line.startswith("VmRSS:")).split()[1])


@pytest.mark.soak
@pytest.mark.sanitized
def test_a_hundred_mode_restarts_leave_no_memory_and_no_thread_behind(station, band):
    """Measured at the menu after each run: after restart 1, and after the last."""
    station.play(band, "ssb", ALL_WINDOWS)
    deadline = time.monotonic() + MINUTES * 60
    figures, restarts = {}, 0
    while True:
        station.keys("x")
        station.wait_for("B = Back to")
        done = restarts >= SHORT_RESTARTS and time.monotonic() >= deadline
        if restarts == 1 or done:
            figures[restarts] = resident_kib(station), sorted(station.threads())
            print(f"after restart {restarts}: {figures[restarts][0]} KiB resident, {len(figures[restarts][1])} threads")
        if done:
            break
        station.keys("b")
        station.wait_for_receiver()
        restarts += 1
    station.quit()  # where the leak sanitizer fails it

    (first_kib, first_threads), (last_kib, last_threads) = figures[1], figures[restarts]
    assert last_threads == first_threads
    if not SANITIZED:  # the address sanitizer holds freed memory back in quarantine
        assert last_kib - first_kib < RESIDENT_MARGIN_KIB
