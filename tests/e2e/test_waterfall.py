"""The main waterfall and the frequency control: where a signal is drawn, and what the mouse does."""
import numpy as np
import pytest

import par_files
import signals
from station import RIGHT, WHEEL_DOWN

RATE, BINS = 48000, 1024
HZ_PER_BIN = RATE / BINS
CENTRE = 1296.1e6
STRONG, WEAK = 448, 544  # the bins of two tones
FIRST_X = 32
SCALE_Y, PICTURE_Y, BORDER_Y, BOTTOM_Y = 9, 40, 153, 268


def bin_hz(number):
    return (number - BINS / 2) * HZ_PER_BIN


def play_two_tones(station, bins_per_pixel=1, pixels_per_bin=1, changes=None):
    par_files.write(station.folder / "rec_wg", {
        "ytop": 0, "ybottom": BOTTOM_Y, "xleft": 0, "xright": 1023, "yborder": BORDER_Y,
        "xpoints per pixel": bins_per_pixel, "pixels per xpoint": pixels_per_bin, "first xpoint": 400, "xpoints": 200,
        "avg1num": 1, "spek avgnum": 10, "waterfall avgnum": 2, "spur_inhibit": 0, "check": 6660024,
        "yzero": 1.0, "yrange": 1e6, "wat. db zero": 45.0, "wat. db gain": 0.25})
    par_files.write(station.folder / "rec_fg", {
        "ytop": 576, "ybottom": 618, "xleft": 0, "xright": 104, "yborder": 597, "direction": 1, "gain": 0,
        "gain_inc": 0, "fq inc": 0.05, "Center freq": CENTRE / 1e6, "Tune freq": 0.0})
    band = signals.tone(RATE, 8, bin_hz(STRONG), 0.01) + signals.tone(RATE, 8, bin_hz(WEAK), 0.001)
    station.play(signals.write_wav(station.folder / "band.wav", RATE, band + signals.noise(RATE, 8, 1e-4)), "ssb", changes)


class Axis:
    """As the program has saved it."""

    def __init__(self, station):
        wg = station.parameters("rec_wg")
        self.bins_per_pixel = wg["xpoints per pixel"] or 1 / wg["pixels per xpoint"]
        self.first, self.bins = wg["first xpoint"], wg["xpoints"]

    def x(self, number):
        return FIRST_X + (number - self.first) / self.bins_per_pixel


def saved(station, key, name="rec_wg"):
    return station.parameters(name)[key]


def click_until_changed(station, key, x, y, button=1):
    before = saved(station, key)
    station.click(x, y, button)
    station.wait_until(lambda: saved(station, key) != before, f"a new {key}")
    return saved(station, key)


def enter(station, x, y, text):
    """The click opens a field, which shows in white; only then do the keys belong to it."""
    station.click(x, y)
    station.wait_until(lambda: (station.screen().pixels[y - 5:y + 5, max(x - 60, 0):x + 8] == 252).all(axis=2).any(), "a field")
    station.type(text + "\n")


@pytest.mark.parametrize("second_fft", [0, 1])
@pytest.mark.parametrize("zoom", [(2, 0), (1, 1), (0, 4)])
def test_tones_stand_at_their_frequencies(station, zoom, second_fft):
    play_two_tones(station, *zoom, {"Enable second FFT": second_fft})
    axis = Axis(station)
    tolerance = max(1, 1 / axis.bins_per_pixel)

    label_x, _ = station.wait_for("1296.100")
    assert label_x + 32 == pytest.approx(axis.x(BINS / 2), abs=1)

    def centre_of_trace(picture, x):
        lit = np.flatnonzero(np.mean(picture[:, x - 20:x + 20].any(axis=2), axis=0) > 0.9)
        return x - 20 + lit.mean() if len(lit) else None

    for number in (STRONG, WEAK):
        x = round(axis.x(number))
        found = station.wait_until(lambda: centre_of_trace(station.screen().pixels[PICTURE_Y:PICTURE_Y + 30], x), "a trace")
        assert found == pytest.approx(axis.x(number), abs=tolerance)

    station.click(axis.x(WEAK), 100)
    station.wait_until(lambda: saved(station, "Tune freq", "rec_fg") > 0, "tuning")
    assert saved(station, "Tune freq", "rec_fg") == pytest.approx(WEAK * HZ_PER_BIN, abs=0.01)
    khz = (CENTRE + bin_hz(WEAK) + saved(station, "BFO freq", "rec_bg")) / 1000
    station.wait_for(f"{khz:.2f}")


def test_a_pick_in_the_high_resolution_graph_lands_on_the_tone(station):
    play_two_tones(station, changes={"Enable second FFT": 1})
    station.click(Axis(station).x(WEAK) + 4, 100)  # so the tone stands beside the middle of the graph
    station.wait_until(lambda: saved(station, "Tune freq", "rec_fg") > WEAK * HZ_PER_BIN, "tuning")
    hg = station.parameters("rec_hg")
    left, top = hg["xleft"] + 20, hg["ytop"] + 30

    def peak_x():
        """The highest dot of the curve above the noise, not counting lines and markers."""
        dots = (station.screen().pixels[top:hg["ybottom"] - 40, left:hg["xright"] - 20] > 200).all(axis=2)
        dots[:, dots.sum(axis=0) > 20] = False
        rows = np.where(dots.any(axis=0), dots.argmax(axis=0), dots.shape[0])
        return left + rows.argmin() if rows.min() < dots.shape[0] else None

    def read_out_hz():
        """Of the listening frequency, less the BFO."""
        khz = float(station.wait_for_match(r"(1296\d{3}\.\d\d)")[1])
        return khz * 1000 - station.parameters("rec_bg")["BFO freq"] - CENTRE + RATE / 2

    tuned = read_out_hz()
    station.click(station.wait_until(peak_x, "the tone in the graph"), (top + hg["ybottom"]) // 2)
    picked = station.wait_until(lambda: read_out_hz() != tuned and read_out_hz(), "the pick")
    fft2_hz_per_bin = HZ_PER_BIN / 2 ** par_files.GENPARM["Second FFT bandwidth factor in powers of 2"]
    assert picked == pytest.approx(WEAK * HZ_PER_BIN, abs=fft2_hz_per_bin)


@pytest.mark.sanitized
def test_the_span_follows_buttons_typed_range_and_edges(station):
    play_two_tones(station, 0, 4, {"Enable second FFT": 1})
    station.wait_for("1296.100")

    upper_end = Axis(station).first + Axis(station).bins
    assert click_until_changed(station, "pixels per xpoint", 8, SCALE_Y) == 2
    assert Axis(station).first + Axis(station).bins == upper_end
    assert click_until_changed(station, "first xpoint", 8, SCALE_Y) == 0  # not below the spectrum

    station.click(500, SCALE_Y)
    station.wait_for("Apply")
    enter(station, 60, SCALE_Y, "1296.097")
    station.wait_for("1296.097000")
    enter(station, 960, SCALE_Y, "1296.1015")
    station.wait_for("1296.101500")
    assert click_until_changed(station, "first xpoint", 500, SCALE_Y) == STRONG
    assert Axis(station).bins == WEAK - STRONG

    last_x = saved(station, "xright") - 16
    first = click_until_changed(station, "first xpoint", (FIRST_X + last_x) // 2 + 160, SCALE_Y, RIGHT)
    assert first == STRONG + 160 * Axis(station).bins_per_pixel

    station.drag((300, BORDER_Y), (300, 700))
    station.wait_until(lambda: saved(station, "yborder") == BOTTOM_Y - 28, "the border at its limit")


def test_levels_can_be_set_but_not_broken(station):
    play_two_tones(station)
    station.wait_for_match(r"\d\d\.\d\d\.\d\d")  # a time stamp, so there is a picture
    zero = click_until_changed(station, "wat. db zero", 1000, BORDER_Y - 8, RIGHT)
    assert zero < 20
    station.wait_for(f"{zero:f}"[:5])

    enter(station, 24, BORDER_Y - 8, "0")
    station.wait_until(lambda: saved(station, "waterfall avgnum") == 1, "the least average")

    for _ in range(11):
        click_until_changed(station, "yrange", 24, BOTTOM_Y - 9)
    station.click(24, BOTTOM_Y - 9)  # this step would overflow
    click_until_changed(station, "avg1num", 1015, BOTTOM_Y - 9)
    assert 1e30 < saved(station, "yrange") < 3e38


def test_the_dial_follows_the_centre_frequency_and_the_wheel(station):
    play_two_tones(station)
    station.wait_for("1296.100")
    enter(station, 50, 588, "144.3")
    station.wait_for("144.310")
    assert saved(station, "Center freq", "rec_fg") == pytest.approx(144.3, abs=1e-9)

    x = Axis(station).x(BINS / 2)
    station.click(x, 100)
    bg = station.parameters("rec_bg")
    khz = 144300 + bg["BFO freq"] / 1000
    station.wait_for(f"{khz:.2f}")
    station.xdotool("click", "--repeat", 64, "--delay", 1, WHEEL_DOWN)
    station.wait_for(f"{khz + 64 * 2 ** bg['Mouse wheel step'] * HZ_PER_BIN / 256 / 1000:.2f}")

    def marker_shown():
        return (station.screen().pixels[BORDER_Y + 2:BOTTOM_Y - 2, 40:990].any(axis=2).mean(axis=0) > 0.95).any()

    station.click(x, 100)
    station.wait_for(f"{khz:.2f}")
    station.wait_until(marker_shown, "the marker")
    station.click(x + 2, 100, RIGHT)
    station.wait_until(lambda: not marker_shown(), "the marker to go")


def test_a_window_dragged_wider_than_the_spectrum_shows_all_of_it_on_all_its_width(station):
    station.configure({"Screen width (%)": -1920, "Screen height (%)": -1080})
    play_two_tones(station, changes={"First FFT bandwidth (Hz)": 400})  # 256 bins: the saved span is not in them
    station.wait_for("1296.100")
    xright = saved(station, "xright")
    station.drag((xright - 1, 100), (1915, 100))
    station.wait_until(lambda: saved(station, "xright") > 1800, "a wider window")
    wide = station.parameters("rec_wg")
    assert wide["xpoints"] == 256 and wide["first xpoint"] == 0
    assert wide["xright"] + 1 - 48 == 256 * wide["pixels per xpoint"]

    station.click(wide["xright"] - 8, SCALE_Y)  # zooming out cannot show more than all: nothing changes
    station.click(500, PICTURE_Y)  # a press that ends after the zoom's, so it is known to be done
    station.wait_until(lambda: saved(station, "Tune freq", "rec_fg") > 0, "tuning")
    assert station.parameters("rec_wg")["xright"] == wide["xright"]
    assert "1296.100" in station.screen()


def test_a_press_beside_the_axis_does_not_tune(station):
    play_two_tones(station)
    station.wait_for("1296.100")
    station.click(FIRST_X + 100, PICTURE_Y)
    tuned = station.wait_until(lambda: saved(station, "Tune freq", "rec_fg") or None, "tuning")
    for x in (3, FIRST_X - 4, saved(station, "xright") - 4):  # a near miss of the edge, and the margins
        station.click(x, PICTURE_Y + 40)
    station.click(FIRST_X + 200, PICTURE_Y)
    station.wait_until(lambda: saved(station, "Tune freq", "rec_fg") != tuned, "tuning again")
    assert saved(station, "Tune freq", "rec_fg") == pytest.approx(tuned + 100 * Axis(station).bins_per_pixel * HZ_PER_BIN, rel=0.02)
