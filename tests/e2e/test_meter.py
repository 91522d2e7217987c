"""The S-meter and the coherent CW window, listening to a carrier that steps by 10 dB."""
import re

import numpy as np
import pytest

import par_files
import signals
from screen import CELLS

RATE = 48000
CARRIER_X = 560  # 1500 Hz above the centre
LEFT, RIGHT, TOP, BOTTOM = 700, 1023, 270, 470


def listen_to_stepping_carrier(station):
    par_files.write(station.folder / "rec_mg", {
        "ytop": TOP, "ybottom": BOTTOM, "xleft": LEFT, "xright": RIGHT, "Scale type": 1, "Avgnum": 32, "Tracks": 2,
        "Check": 1290024, "ygain": 10.0, "yzero": 20.0, "Cal dBm": 12.345, "Cal S/N": 0.0, "Cal S/N sigshift": 0.0,
        "Cal S-units": 0.0})
    steps = np.repeat([1, 10 ** -0.5], 3 * RATE)
    band = signals.tone(RATE, 6, 1500, 0.01) * steps + signals.noise(RATE, 6, 1e-5)
    station.play(signals.write_wav(station.folder / "band.wav", RATE, band), "ssb", {"No of averages in meter.txt": 9})
    station.click(CARRIER_X, 100)


@pytest.mark.sanitized
def test_the_log_follows_a_step(station):
    listen_to_stepping_carrier(station)
    levels = {}

    def two_plateaus():
        if text := (station.folder / "s-meter.txt").read_text():
            level, number = re.fullmatch(r"(-?\d+\.\d{6}) ; \d+\.\d\d ; (\d+) \n", text).groups()
            levels[number] = float(level)
        steady = [a for a in levels.values() if sum(abs(a - b) < 0.05 for b in levels.values()) >= 5]
        return steady and max(steady) - min(steady) > 5 and steady

    steady = station.wait_until(two_plateaus, "two steady levels")
    assert max(steady) - min(steady) == pytest.approx(10, abs=0.1)


def test_a_calibration_beyond_the_limits_is_clamped_and_kept(station):
    listen_to_stepping_carrier(station)
    station.click(LEFT + 30, BOTTOM - 8)
    station.wait_for("dBm")
    station.click_on("12.345")
    station.wait_for_absence("12.345")
    station.type("5000\n")
    station.wait_for("1000.0")

    cg = station.parameters("rec_cg")
    switch = cg["xleft"] + 7, cg["ybottom"] - 30
    station.click(*switch)
    station.wait_for_absence("dBm")
    station.click(*switch)
    station.wait_for("1000.0")


def test_the_cursors_measure_the_step_also_after_the_ring_has_come_round(station):
    listen_to_stepping_carrier(station)
    log = station.folder / "s-meter.txt"
    # The meter's ring holds 1024 points, and a line of the log 9.
    station.wait_until(lambda: (text := log.read_text()) and int(text.split(";")[2]) * 9 > 1400,
                       "the meter's ring to come round", patience=150)
    width = CELLS[station.font_scale][0]
    first_x = LEFT + 7 * width

    def mean_track(pixels):
        """The row of the yellow mean at each column of the chart, or -1."""
        red, green, blue = (pixels[TOP:BOTTOM, first_x:RIGHT, colour] for colour in range(3))
        yellow = (red > 150) & (green > 150) & (blue < 100)
        return np.where(yellow.any(axis=0), yellow.argmax(axis=0), -1)

    def read_plateau(higher):
        """Drags the cursors across 10 columns in the middle of a plateau, and reads their mean.
        The chart moves on now and then, which wipes the read-out; then it is tried again."""
        rows = mean_track(station.screen().pixels)
        values, counts = np.unique(rows[rows >= 0], return_counts=True)
        levels = sorted(values[np.argsort(counts)[-2:]])  # the two rows that most columns are on
        if len(levels) < 2:
            return None
        row = levels[0] if higher else levels[1]
        on = np.flatnonzero(rows == row)
        runs = np.split(on, np.flatnonzero(np.diff(on) != 1) + 1)
        run = max(runs, key=len)
        if len(run) < 20:
            return None
        start = run[len(run) // 2 - 5]
        x = first_x + start
        station.drag((x, BOTTOM - 40), (x + 10, BOTTOM - 40))
        for _ in range(10):
            screen = station.screen()
            texts = [text for left, _, text in screen.lines if left == x + width // 2 and text.startswith("RMS")]
            if texts and (mean_track(screen.pixels)[start:start + 10] == row).all():
                return float(re.fullmatch(r"RMS (-?\d+\.\d{4})dB", texts[0])[1])
        return None

    high = station.wait_until(lambda: read_plateau(True), "a reading on the higher level")
    low = station.wait_until(lambda: read_plateau(False), "a reading on the lower level")
    assert high - low == pytest.approx(10, abs=0.1)


@pytest.mark.parametrize("avgnum, shown", [(8, "8"), (1024, None)])
def test_the_figure_beside_the_scale_type_is_whole_and_stops_before_the_arrows(station, avgnum, shown):
    width, _ = CELLS[station.font_scale]
    right = 950  # clear of the coherent window
    left = right - 14 * width  # the default width
    par_files.write(station.folder / "rec_mg", {
        "ytop": TOP, "ybottom": BOTTOM, "xleft": left, "xright": right, "Scale type": 0, "Avgnum": avgnum, "Tracks": 0,
        "Check": 1290024, "ygain": 10.0, "yzero": 20.0, "Cal dBm": 0.0, "Cal S/N": 0.0, "Cal S/N sigshift": 0.0,
        "Cal S-units": 0.0})
    band = signals.tone(RATE, 4, 1500, 0.01) + signals.noise(RATE, 4, 1e-5)
    station.play(signals.write_wav(station.folder / "band.wav", RATE, band), "ssb")
    station.click(CARRIER_X, 100)
    station.wait_for("S0")
    figure_x = left + 2 * width + 7 * width // 2 + width  # after the scale type's button "S"
    arrows_x = right - 5 * width - width // 2 - 2
    foot = [(x, text) for x, y, text in station.screen().lines if BOTTOM - 24 < y < BOTTOM and left < x < right]
    figures = [text.strip() for x, text in foot if x == figure_x]
    assert figures == ([shown] if shown else []), foot
    assert all(x + len(text.rstrip()) * width <= arrows_x for x, text in foot if x < arrows_x)
