"""The Morse decoder's run record, as the coherent CW window's oscilloscope shows it."""
import numpy as np
import pytest

import signals
from test_afc_and_spurs import RATE, WEAK_SIGNAL_CW, column_of

LIGHT_GREEN = (84, 252, 84)
CYAN = (0, 168, 168)


def keyed_carrier(seconds, hz, wpm):
    """CQ DE OK7TT, over and over, from a machine."""
    dot = 1.2 / wpm
    units = []
    for sign in "-.-. --.-  -.. .  --- -.- --... - -  ":
        units += {"-": [1, 1, 1, 0], ".": [1, 0], " ": [0, 0]}[sign]
    time = np.arange(RATE * seconds) / RATE
    key = np.array(units, float)[(time / dot).astype(int) % len(units)]
    return signals.tone(RATE, seconds, hz, 3e-3) * key + signals.noise(RATE, seconds, 3e-3)


def open_coherent_oscilloscope(station, tmp_path):
    """Weak-signal CW with Morse decoding on a keyed carrier, tuned, and the coherent CW window's 'o' clicked."""
    station.configure({"Operator skil": 3})  # the oscilloscope is for experts
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, keyed_carrier(20, -6000, 24)), "wcw",
                 {**WEAK_SIGNAL_CW, "Enable Morse decoding": 1})
    station.wait_for("Fit 25")
    station.click(column_of(station, -6000), 100)
    station.wait_for(" kHz")
    cg = station.parameters("rec_cg")
    oscilloscope = station.wait_until(
        lambda: [(x, y) for x, y in station.screen().find_all("o")
                 if cg["xleft"] <= x <= cg["xright"] and cg["ytop"] <= y <= cg["ybottom"]],
        "the coherent CW window's oscilloscope button")[0]
    station.click(oscilloscope[0] + 3, oscilloscope[1] + 3)


def test_the_run_record_climbs_while_the_key_is_down_and_falls_while_it_is_up(station, tmp_path):
    open_coherent_oscilloscope(station, tmp_path)
    station.wait_for("Coh1")

    # Its trace shares the third of ten rows of the screen with the coherent signal's amplitude.
    spacing = station.size[1] // 10
    zero, reach = 2 * spacing + spacing // 2, spacing // 2 - 4
    left = station.size[0] // 2

    def run_trace_swings():
        slot = station.screen().pixels[zero - reach:zero + reach + 1, left:]
        rows = np.nonzero((slot == LIGHT_GREEN).all(axis=2).any(axis=1))[0] - reach
        return rows.size and rows.min() < -reach * 0.6 and rows.max() > reach * 0.6

    station.wait_until(run_trace_swings, "a run trace that climbs and falls")


@pytest.mark.parametrize("width, height", [(1024, 768), (800, 600)], ids=["1024x768", "800x600"])
def test_a_steady_speed_starts_the_analysis_which_shows_its_marks_inside_the_baseband_window(
        station, tmp_path, width, height):
    station.configure({"Screen width (%)": -width, "Screen height (%)": -height})
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, keyed_carrier(90, -6000, 24)), "wcw",
                 {**WEAK_SIGNAL_CW, "Enable Morse decoding": 1})
    station.wait_for("Fit 25")
    wg = station.parameters("rec_wg")
    station.click(column_of(station, -6000), 100)
    station.wait_for(" kHz")
    bg = station.parameters("rec_bg")

    def inside_bg(x, y):
        return bg["xleft"] < x < bg["xright"] and bg["ytop"] < y < bg["ybottom"]

    def element_count():
        return [int(text) for x, y, text in station.screen().lines
                if inside_bg(x, y) and text.strip().isdigit() and int(text) >= 5]

    station.wait_until(element_count, "a count of five elements or more in the baseband window")
    station.wait_until(lambda: any(inside_bg(x, y) for x, y in station.screen().find_all("WIDE OK")), "WIDE OK")

    def end_mark():
        cyan = np.argwhere((station.screen().pixels == CYAN).all(axis=2))
        runs = [(y, x) for y, x in cyan if inside_bg(x, y)]
        return len(runs) >= 40 * 8 and all(inside_bg(x, y) or y > bg["ybottom"] for y, x in cyan[::50])
    station.wait_until(end_mark, "the cyan mark of the analysis's end in the baseband window")
    # Nothing of the decoder is left on the main waterfall's frequency scale, which only the scale redraws.
    screen = station.screen()
    assert not (screen.pixels[wg["ytop"]:wg["ytop"] + 12] == CYAN).all(axis=2).any()
    assert not any(y < wg["ytop"] + 12 and text.strip().isdigit() for _, y, text in screen.lines)
    assert "WIDE OK" not in "".join(text for _, y, text in screen.lines if y < wg["ybottom"])
    assert "outside screen" not in station.console


def test_the_parameter_screen_says_what_morse_decoding_does(station, tmp_path):
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, keyed_carrier(5, -6000, 24)), "wcw",
                 {**WEAK_SIGNAL_CW, "Enable Morse decoding": 1})
    station.keys("x")
    station.wait_for("B = Back to")
    station.keys("p")
    station.wait_for("Use left mouse button to select line")
    while "Enable Morse decoding" not in station.screen():
        station.click_on("CONTINUE")
        station.wait_until(lambda: "Enable second FFT" not in station.screen(), "the next page")
    station.wait_for("NOTE: Morse decoding shows no decoded text.")
    assert "incomplete" not in station.screen().text
