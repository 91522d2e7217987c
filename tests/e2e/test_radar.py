"""RADAR on a recording of the station's own pulses, with the receiver muted around each of them: the radar
thread finds them in the first FFT's spectra, and the radar window pictures the bins around their frequency."""
import numpy as np

import signals
from screen import CELLS

RATE = 48000
PERIOD_S = 0.2


def muted_pulses(seconds=4):
    """40 ms of carrier between raised-cosine edges every 0.2 s, the noise 40 dB down for 60 ms around it."""
    t = np.arange(RATE * seconds) / RATE
    phase = t % PERIOD_S
    ramp = np.clip(np.minimum(phase - 0.005, 0.045 - phase) / 0.005, 0, 1)
    keyed = 0.5 - 0.5 * np.cos(np.pi * ramp)
    return signals.noise(RATE, seconds) * np.where(phase < 0.06, 0.01, 1) + 0.3 * keyed * np.exp(2j * np.pi * 3000 * t)


def test_the_pulses_are_found_and_pictured_at_their_frequency(station, tmp_path):
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, muted_pulses()), "radar",
                 {"First FFT bandwidth (Hz)": 100, "First FFT storage time (s)": 4})
    rg = station.parameters("rec_rg")
    width, height = CELLS[station.font_scale]
    middle = (rg["xleft"] + rg["xright"]) // 2  # where the pulse's bin is drawn

    def lit_columns():
        """Of the picture, between the calibration notices that reach into it and the entry fields."""
        picture = station.screen().pixels[rg["ytop"] + 2 * height:rg["ybottom"] - 3 * height,
                                          rg["xleft"] + 2:rg["xright"] - 1]
        return np.nonzero(picture.any(axis=(0, 2)))[0] + rg["xleft"] + 2

    # Until the thread has locked on, the picture is empty. At the default zero even the noise has full colour.
    station.wait_until(lambda: len(lit_columns()) > 0, "the picture")
    station.click_on("10.0")  # the zero
    station.wait_for_absence("10.0")
    station.type("60\n")
    station.wait_until(lambda: station.parameters("rec_rg")["Zero"] == 60, "the new zero")
    station.wait_until(lambda: (columns := lit_columns()).size and abs(columns - middle).max() < 3 * width,
                       "the pulses' bins alone in colour")

    # A smaller window keeps the lock and the picture, fitted to its new size.
    station.drag((middle + 4 * width, rg["ytop"]), (middle + 4 * width, rg["ytop"] + 2 * height))
    station.wait_until(lambda: station.parameters("rec_rg")["ytop"] > rg["ytop"], "the new top")
    rg = station.parameters("rec_rg")
    station.wait_until(lambda: (columns := lit_columns()).size and abs(columns - middle).max() < 3 * width,
                       "the picture in the smaller window")

    # Each box is named, and F1 on it or on the picture explains the radar, not another window.
    for label in ("Time", "Zero", "Gain"):
        station.wait_for(label)
    zero_x, zero_y = station.wait_for("Zero")
    for (x, y), text in [((zero_x + 6 * width, zero_y), "Zero: the level"), ((middle, rg["ytop"] + 3 * height), "RADAR")]:
        station.point(x, y + height // 2)
        station.keys("F1")
        station.wait_for(text)
        assert "HIGH-RESOLUTION" not in station.screen()
        station.keys("space")
        station.wait_for("Gain")
    station.quit()


def test_the_a_d_margin_is_that_of_the_recordings_peaks(station, tmp_path):
    band = signals.noise(RATE, 4, 0.01)
    band[RATE] = 0.07 * (1 + 1j)  # peaks of 2294 in both I and Q: 23.09 dB below full scale
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "radar")
    peak = np.abs(signals.to_pcm(band)).max()
    station.wait_for(f"A/D margin {20 * np.log10(32768 / peak):5.2f} dB")
