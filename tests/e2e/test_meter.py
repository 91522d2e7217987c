"""The S-meter and the coherent CW window, listening to a carrier that steps by 10 dB."""
import re

import numpy as np
import pytest

import par_files
import signals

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
