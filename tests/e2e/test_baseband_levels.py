"""The baseband window's levels: its waterfall and spectrum show the noise dark and a signal bright at any input level
that the A/D margin calls healthy, without a box being touched."""
import os

import numpy as np
import pytest

import signals
from listening import radio  # noqa: F401
from screen import CELLS, WATERFALL_WHITE as WHITE, colour_steps
from soundcards import soundcards  # noqa: F401

RATE = 48000
SECONDS = 16
CARRIER_HZ = 1500  # 32 pixels right of the middle of the main waterfall


class Levels:
    """What the baseband window shows, from a screenshot and the window's saved place."""

    def __init__(self, station):
        bg = station.parameters("rec_bg")
        width, height = CELLS[station.font_scale]
        self.first_x, self.last_x = bg["xleft"] + 4 * width, bg["xright"] - 2 * width
        self.waterfall_rows = (bg["ytop"] + height + 5, bg["yborder"])
        # The spectrum lies between the row of buttons under the border and the output row.
        self.spectrum_rows = (bg["yborder"] + height + 4, bg["ybottom"] - 3 * height)
        self.screen = station.screen()

    def waterfall(self):
        """The steps of the rows that hold lines, between the boxes at the left and right edges."""
        steps = self._picture()
        return steps[(steps > 0).mean(axis=1) > 0.5]

    def _picture(self):
        top, bottom = self.waterfall_rows
        return colour_steps(self.screen.pixels[top:bottom, self.first_x + 16:self.last_x - 48])

    def newest_row(self):
        """Where the newest line lies; it moves with each line."""
        return int(np.argmax((self._picture() > 0).mean(axis=1) > 0.5))

    def white_share(self):
        return float((self.waterfall() == WHITE).mean())

    def noise_step(self):
        """The median step of the picture."""
        return int(np.median(self.waterfall()))

    def carrier_step(self):
        """At the listening frequency, in the middle of the picture: the median over the lines."""
        middle = (self.first_x + self.last_x) // 2 - (self.first_x + 16)
        return int(np.median(self.waterfall()[:, middle - 3:middle + 4].max(axis=1)))

    def noise_place(self):
        """Where the spectrum's noise lies on its scale, from 0 at its foot to 1 at its top: the median height of
        its white dots."""
        top, bottom = self.spectrum_rows
        white = (self.screen.pixels[top:bottom + 1, self.first_x:self.last_x] == 252).all(axis=2)
        rows = [np.nonzero(white[:, x])[0] for x in range(white.shape[1])]
        heights = [(bottom - top - column.max()) / (bottom - top) for column in rows if len(column)]
        return float(np.median(heights)) if heights else 0.0


def play_band(station, tmp_path, noise_dbfs, mode):
    noise = signals.noise(RATE, SECONDS, 10 ** (noise_dbfs / 20))
    band = noise + signals.tone(RATE, SECONDS, CARRIER_HZ, 10 ** ((noise_dbfs + 10) / 20))
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), mode,
                 {"First FFT bandwidth (Hz)": RATE // 480, "First mixer bandwidth reduction in powers of 2": 2})
    station.wait_until(lambda: (station.folder / "rec_bg").exists(), "the baseband window")
    station.click(528 + 1024 * CARRIER_HZ // RATE, 100)


@pytest.mark.parametrize("mode, noise_dbfs", [("cw", -90), ("cw", -60), ("cw", -40), ("cw", -25), ("cw", -20), ("wcw", -40)])
def test_the_noise_is_dark_and_the_carrier_bright_at_any_healthy_level(station, tmp_path, mode, noise_dbfs):
    play_band(station, tmp_path, noise_dbfs, mode)
    seen = []

    def settled():
        levels = Levels(station)
        if len(levels.waterfall()) < 12:
            return None
        white, noise, carrier, place = (
            levels.white_share(), levels.noise_step(), levels.carrier_step(), levels.noise_place())
        seen[:] = [f"white {white:.0%}, noise at step {noise}, carrier at step {carrier}, "
                   f"spectrum noise at {place:.0%} of its scale"]
        return 0 < noise <= 6 and carrier >= 15 and white < 0.1 and 0.05 < place < 0.5 and levels

    try:
        levels = station.wait_until(settled, "a dark noise floor and a bright carrier")
    finally:
        print(f"{mode} at {noise_dbfs} dBFS:", *seen)
    if picture := os.environ.get("NIVORA_BASEBAND_PICTURE"):
        levels.screen.save(f"{picture}-{mode}{noise_dbfs}.png")


def test_a_typed_level_holds_from_run_to_run_until_a_right_click_hands_it_back_to_the_noise(station, tmp_path):
    play_band(station, tmp_path, -40, "cw")
    width, height = CELLS[station.font_scale]
    lit = lambda: len(Levels(station).waterfall()) >= 12 and Levels(station)  # noqa: E731
    station.wait_until(lambda: (levels := lit()) and levels.white_share() < 0.1, "a followed waterfall")

    bg = station.parameters("rec_bg")
    zero_box = (bg["xright"] - 3 - 2 * width, bg["yborder"] - height - 4 + height // 2)
    middle = (bg["yborder"] + bg["ybottom"] - 2 * height) // 2  # of the spectrum
    spectrum_arrow = (bg["xright"] - 3 * width // 2 + 3, middle - height // 2)
    station.click(*zero_box)
    station.wait_until(lambda: (station.screen().pixels[zero_box[1] - 4:zero_box[1] + 4, zero_box[0] - 30:zero_box[0]]
                                == 252).all(axis=2).any(), "the field")
    station.type("5\n")
    station.wait_until(lambda: station.parameters("rec_bg")["Waterfall zero"] == 5, "the typed level")
    white = station.wait_until(lambda: (levels := lit()) and levels.white_share() > 0.8 and levels,
                               "the typed level on the picture")
    # A waterfall that still followed the noise would take the level back at the next line.
    station.wait_until(lambda: (levels := lit()) and levels.white_share() > 0.8
                       and levels.newest_row() != white.newest_row(), "a line at the typed level")
    followed_foot = station.parameters("rec_bg")["yzero"]
    station.click(*spectrum_arrow)
    station.wait_until(lambda: station.parameters("rec_bg")["yzero"] not in (1, followed_foot), "a foot of his own")
    foot = station.parameters("rec_bg")["yzero"]

    # The next run keeps both, and a right click on each hands it back to the noise, in the file too.
    station.quit()
    play_band(station, tmp_path, -40, "cw")
    station.wait_until(lambda: (levels := lit()) and levels.white_share() > 0.8, "the typed level in the next run")
    assert (station.parameters("rec_bg")["Waterfall zero"], station.parameters("rec_bg")["yzero"]) == (5, foot)
    station.click(*zero_box, button=3)
    station.click(*spectrum_arrow, button=3)
    station.wait_until(lambda: (levels := lit()) and levels.white_share() < 0.1 and levels.noise_step() <= 6,
                       "the noise followed again")
    station.wait_until(lambda: (station.parameters("rec_bg")["Waterfall zero"], station.parameters("rec_bg")["yzero"])
                       == (20, 1), "the levels of a new window in the file")


def gain_bar(station):
    """The output gain bar's column, its middle row (the mode's default) and its foot."""
    width, height = CELLS[station.font_scale]
    bg = station.parameters("rec_bg")
    top, bottom = bg["yborder"] + height + 4, bg["ybottom"] - 3 * height
    return bg["xleft"] + 2 * width, (top + bottom) // 2, bottom


def click_gain(station, x, y):
    """Clicks the gain bar and returns the gain that the window's file then holds."""
    before = station.parameters("rec_bg")["Output gain"]
    station.click(x, y)
    return station.wait_until(lambda: (gain := station.parameters("rec_bg")["Output gain"]) != before and gain,
                              f"a new gain at row {y}")


def test_the_gain_bar_steps_finely_in_its_middle_and_says_when_it_mutes(station, tmp_path):
    play_band(station, tmp_path, -40, "cw")
    x, middle, bottom = gain_bar(station)

    def gain_after_click(y):
        return click_gain(station, x, y)

    # The mode's default lies in the middle; 30 rows about it span less than 20 dB.
    low, high = gain_after_click(middle + 15), gain_after_click(middle - 15)
    assert 5 < 20 * np.log10(high / low) < 20
    station.wait_until(lambda: abs(20 * np.log10(gain_after_click(middle) / 0.1)) < 1, "the default in the middle")

    # Below the foot the sound is muted, and the screen says so; the saved gain is the one from before the drag.
    kept = station.parameters("rec_bg")["Output gain"]
    station.drag((x, middle - 10), (x, bottom + 2 * CELLS[station.font_scale][1]))
    station.wait_for("MUTED")
    assert station.parameters("rec_bg")["Output gain"] == kept
    station.click(x, middle)
    station.wait_for_absence("MUTED")


@pytest.mark.parametrize("mode", ["ssb", "am"])
def test_with_the_agc_off_the_gain_bar_is_the_volume(radio, mode):
    """A quiet 16-bit card (30 steps rms in I and in Q) and a carrier 0 dB over its noise in 2500 Hz, with the mode's
    defaults and the AGC clicked off: the middle of the bar, the mode's gain, gives sound well under the limiter,
    and the sound follows the bar up and down."""
    station = radio.station
    noise = 30 * np.sqrt(2) / 32767
    band = signals.noise(RATE, SECONDS, noise) + signals.tone(RATE, SECONDS, 6400, noise * np.sqrt(2500 / RATE))
    radio.play(band, mode)
    station.wait_until(lambda: (station.folder / "rec_bg").exists(), "the baseband window")
    radio.tune(6000)
    x, y = station.wait_for("AGC")
    station.click(x + 4, y + 4)
    station.wait_until(lambda: (x, y) in station.screen().find_all("Off"), "the AGC off")

    def rms_db(sound):
        return 10 * np.log10(np.mean(sound.samples ** 2))

    bar, middle, bottom = gain_bar(station)

    # The first sound that the lower gain has made quieter is the reference, free of what the AGC may have done.
    start = rms_db(radio.hear(lambda sound: True))
    reference_gain = click_gain(station, bar, middle + 12)
    radio.hear(lambda sound: rms_db(sound) < start - 3, seconds=1)
    reference = rms_db(radio.hear(lambda sound: True, seconds=1))
    for row in (middle, middle + 25, bottom - 10):
        gain = click_gain(station, bar, row)
        wanted = reference + 20 * np.log10(gain / reference_gain)
        sound = radio.hear(lambda sound: abs(rms_db(sound) - wanted) < 1, seconds=1)
        rms, peak = 10 ** (rms_db(sound) / 20), np.abs(sound.samples).max()
        print(f"{mode}, row {row}: gain {gain:.3g}, {rms:.0f} rms, peak {peak:.0f}")
        if row == middle:  # the mode's gain
            assert rms < 8000 and peak < 32000
