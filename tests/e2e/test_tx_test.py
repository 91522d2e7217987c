"""TX TEST on the station's own keyed carrier, fed into the receiver's card: the first stage's traces peak at
the carrier, and the oscilloscope of the second stage shows the carrier's rise time."""
import re

import numpy as np
import pytest

import par_files
from screen import CELLS
from soundcards import soundcards  # noqa: F401 (a fixture)
from test_sound_cards import RATE, live_receiver, start

CARRIER_HZ = 6000
RISE_S = 0.005  # along a raised cosine, so 10 to 90 % take 0.590 of it
WHITE, RED, CYAN = (252, 252, 252), (252, 84, 84), (0, 168, 168)


def keyed_carrier():
    """A dot every 0.2 s, 60 ms long, as I/Q."""
    t = np.arange(int(RATE * 0.2)) / RATE
    up = np.clip((t - 0.05) / RISE_S, 0, 1)
    down = np.clip((0.11 + RISE_S - t) / RISE_S, 0, 1)
    envelope = (0.5 - 0.5 * np.cos(np.pi * up)) * (0.5 - 0.5 * np.cos(np.pi * down))
    phase = 2 * np.pi * CARRIER_HZ * t
    return np.round(1000 * envelope[:, None] * np.column_stack([np.cos(phase), np.sin(phase)])).astype(int)


def raised_cosine_rise_s():
    return RISE_S * (np.arccos(1 - 2 * 0.9) - np.arccos(1 - 2 * 0.1)) / np.pi


def is_colour(pixels, colour):
    return (pixels == colour).all(axis=-1)


def peak_column(screen):
    """Where the traces of the first stage stand highest."""
    red = is_colour(screen.pixels[: screen.pixels.shape[0] // 2], RED)
    columns = np.nonzero(red.any(axis=0))[0]
    if not len(columns):
        return None
    tops = np.array([np.argmax(red[:, x]) for x in columns])
    return columns[tops == tops.min()].mean()


def peak_at_carrier(screen, cell_width):
    """Whether the traces peak within a slice of the carrier, on the frequency scale of the same picture."""
    left, right, peak = screen.find("7.000"), screen.find("7.010"), peak_column(screen)
    if not (left and right and peak):
        return False
    pixels_per_hz = (right[0] - left[0]) / 10000
    expected = left[0] + 5 * cell_width / 2 + CARRIER_HZ * pixels_per_hz
    return abs(peak - expected) < 600 * pixels_per_hz


def time_scale_ms(screen):
    return float(re.search(r"Time scale (\d+\.\d+) ms", screen.text)[1])


def shown_start(screen):
    """The read-out of the point that the picture starts at, a number on a line of its own."""
    return re.findall(r"^\s*(\d+)\s*$", screen.text, re.M)


def still_picture_rise_s(station):
    shown = [shown_rise_s(station.screen()) for _ in range(2)]
    while shown[-1] != shown[-2]:  # until the picture stands still
        shown.append(shown_rise_s(station.screen()))
    return shown[-1]


def shown_rise_s(screen):
    """10 to 90 % of the white envelope trace, in the time scale that the screen gives."""
    scale = re.search(r"Time scale (\d+\.\d+) ms", screen.text)
    grid_rows = np.nonzero(is_colour(screen.pixels, CYAN).sum(axis=1) > screen.pixels.shape[1] // 2)[0]
    white = is_colour(screen.pixels, WHITE)
    if not scale or len(grid_rows) < 3 or not white[grid_rows[0]:, -1].any():
        return None  # not yet drawn to the right edge
    top, base = grid_rows[0], grid_rows[-1] + np.diff(grid_rows).max()
    level = np.array([base - np.argmax(white[top:base, x]) - top if white[top:base, x].any() else 0
                      for x in range(white.shape[1])], float)
    if level.max() < 0.5 * (base - top) / 2:
        return None
    above = lambda share: np.argmax(level >= share * level.max())
    seconds_per_pixel = float(scale[1]) / 1000 / np.diff(grid_rows).max()
    return (above(0.9) - above(0.1)) * seconds_per_pixel


def test_both_stages_show_the_keyed_carrier(station, soundcards):
    soundcards.feed("antenna", keyed_carrier())
    station.set_mode_parameters("txtest", RATE)
    start(station, soundcards, live_receiver(soundcards, False, {"Operator skil": 3}))
    station.keys(par_files.mode_letter("txtest").lower())
    station.wait_until(lambda: peak_at_carrier(station.screen(), CELLS[station.font_scale][0]),
                       "the traces' peak at the carrier")

    station.keys("F4")
    station.wait_for("Trig mode: Low rise")
    station.type("+++")  # eight times the amplitude
    station.wait_for("Amplitude scale 8.000000")
    # Four points a pixel: a picture spans some 40 ms and holds a whole rise in some 70 columns.
    one_point = time_scale_ms(station.screen())
    station.type("III")
    station.wait_until(lambda: time_scale_ms(station.screen()) == pytest.approx(4 * one_point, rel=1e-5),
                       "four points a pixel")

    # Paused, the picture stands still, and a screenshot cannot catch it half drawn. Which picture a pause
    # keeps is a matter of timing (most of the time the carrier is off, and a picture triggered in the
    # middle of a dot shows no rise), so the operator looks back through the paused memory with the right
    # arrow, a quarter of a picture at a time, until the picture holds a dot's whole rise.
    station.wait_until(lambda: shown_rise_s(station.screen()), "a picture of a keyed dot")
    station.keys("p")
    station.wait_for("Press R to restart sampling.")
    seen = []
    def looking_back_shows_the_sent_rise():
        seen.append(still_picture_rise_s(station))
        if seen[-1] is not None and abs(seen[-1] / raised_cosine_rise_s() - 1) < 0.1:
            return True
        start = shown_start(station.screen())
        station.keys("Right")
        station.wait_until(lambda: shown_start(station.screen()) != start, "the picture moved back")
        return False

    station.wait_until(looking_back_shows_the_sent_rise, "a paused picture of the sent rise")
    print("rises shown (ms):", ", ".join("-" if rise is None else f"{1000 * rise:.3f}" for rise in seen))
    station.keys("x")
    station.wait_for("B = Back to TX TEST without change")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0
