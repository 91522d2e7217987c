"""The main waterfall's levels: a window with the levels of a new one shows the noise dark and a carrier bright at
any input level that the A/D margin calls healthy; levels of the operator's own hold, and the window says what to do
when they leave the noise off the scale."""
import numpy as np
import pytest

import par_files
import signals
from screen import CELLS, WATERFALL_WHITE, colour_steps
from station import RIGHT

RATE = 48000
SECONDS = 16
CARRIER_HZ = 1500  # inside the default span, which runs from a sixth of the band to two thirds of it


class MainLevels:
    """What the main waterfall window shows, from a screenshot and the window's saved place."""

    def __init__(self, station):
        wg = self.wg = station.parameters("rec_wg")
        width, height = CELLS[station.font_scale]
        self.first_x, self.last_x = wg["xleft"] + 4 * width, wg["xright"] - 2 * width
        self.waterfall_rows = (wg["ytop"] + height + 5, wg["yborder"])
        self.spectrum_rows = (wg["yborder"] + 1, wg["ybottom"] - 1)
        self.screen = station.screen()

    def waterfall(self):
        """The steps of the rows that hold lines, clear of the time stamps and of the boxes at the right."""
        top, bottom = self.waterfall_rows
        steps = colour_steps(self.screen.pixels[top:bottom, self.first_x:self.last_x - 48])
        return steps[(steps > 0).mean(axis=1) > 0.5]

    def noise_step(self):
        return float(np.median(self.waterfall()))

    def heights(self):
        """Of the spectrum's dots in each column, from 0 at its foot to 1 at its top."""
        top, bottom = self.spectrum_rows
        pixels = self.screen.pixels[top:bottom + 1, self.first_x:self.last_x]
        dots = (pixels == 252).all(axis=2) | (pixels == (252, 84, 84)).all(axis=2)
        return np.array([(bottom - top - np.nonzero(column)[0].max()) / (bottom - top)
                         for column in dots.T if column.any()])

    def noise_place(self):
        heights = self.heights()
        return float(np.median(heights)) if len(heights) else 0.0

    def figures(self):
        heights = self.heights()
        return (f"{len(self.waterfall())} lines, noise at step {self.noise_step():.0f}, spectrum noise at "
                f"{self.noise_place():.0%} and its highest dot at {heights.max() if len(heights) else 0:.0%}")


def band(tmp_path, noise_dbfs):
    noise = signals.noise(RATE, SECONDS, 10 ** (noise_dbfs / 20))
    carrier = signals.tone(RATE, SECONDS, CARRIER_HZ, 10 ** ((noise_dbfs + 10) / 20))
    return signals.write_wav(tmp_path / "band.wav", RATE, noise + carrier)


def wait_for_levels(station, what, judge):
    seen = []

    def look():
        levels = MainLevels(station)
        if len(levels.waterfall()) < 8:
            return None
        seen[:] = [levels.figures()]
        return judge(levels) and levels

    try:
        return station.wait_until(look, what)
    finally:
        print(*seen)


@pytest.mark.parametrize("noise_dbfs", [-90, -40, -20])
def test_a_new_window_shows_the_noise_dark_and_the_carrier_whole_at_any_healthy_level(station, tmp_path, noise_dbfs):
    station.play(band(tmp_path, noise_dbfs), "cw")
    # The carrier stands some 40 dB over the noise of a bin: it must lie on the scale, not be cut off at its top.
    wait_for_levels(station, f"a readable window at {noise_dbfs} dBFS",
                    lambda levels: 1 <= levels.noise_step() <= 6 and 0.05 < levels.noise_place() < 0.5
                    and levels.heights().max() < 0.97)


def test_levels_of_the_operators_own_hold_and_the_window_says_what_to_do_when_the_noise_leaves_them(station, tmp_path):
    station.play(band(tmp_path, -40), "cw")
    wait_for_levels(station, "a followed window", lambda levels: 1 <= levels.noise_step() <= 6)
    station.quit()

    # Levels that are not those of a new window are the operator's: they hold, here far too low for the band.
    wg = station.parameters("rec_wg")
    assert (wg["wat. db zero"], wg["wat. db gain"], wg["yzero"]) == (20, 0.25, 1)
    par_files.write(station.folder / "rec_wg", {**wg, "wat. db zero": -40.0, "yzero": 0.01})
    station.play(band(tmp_path, -40), "cw")
    held = wait_for_levels(station, "the operator's levels", lambda levels: levels.noise_step() >= WATERFALL_WHITE
                           and levels.noise_place() > 0.95)
    station.wait_for("NOISE OFF SCALE")

    # The cures that the line names: the right click on the waterfall's level sets it from the picture, and on a
    # spectrum arrow hands the spectrum back to the noise.
    width, height = CELLS[station.font_scale]
    level_box = (held.wg["xright"] - 2 - 2 * width, held.wg["yborder"] - 2 - height // 2)
    spectrum_arrow = (held.wg["xright"] - width, (held.wg["ybottom"] + held.wg["yborder"]) // 2 - height // 2 - 2)
    station.click(*level_box, button=RIGHT)
    station.click(*spectrum_arrow, button=RIGHT)
    wait_for_levels(station, "the cured window", lambda levels: levels.noise_step() < WATERFALL_WHITE
                    and 0.05 < levels.noise_place() < 0.5)
    station.wait_for_absence("NOISE OFF SCALE")
