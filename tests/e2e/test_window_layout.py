"""Where the windows of a receive mode lie by default, at the common screen sizes: all on the screen, none over
another, and the baseband window's bottom line and the S-meter's chart to be seen."""
import itertools
import re
import signal
import time

import numpy as np
import pytest

import par_files
import signals
from screen import CELLS
from soundcards import iq_tone, soundcards  # noqa: F401 (a fixture)
from test_sound_cards import RATE as LIVE_RATE, live_receiver, start

RATE = 48000
OWN_INFO = "Auto init [1]\nUTC correction [0]\nLatitude (+ for N) [59.020832]\nLongitude (+ for E) [18.041666]\n"
SIZES = [(1024, 768, 2), (1920, 1080, 2), (1920, 1080, 5), (1280, 1024, 2)]  # with the font scale
LAYOUTS = {
    "plain": {},
    "every window": {"Enable second FFT": 1, "Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150},
}
EDGES = ("xleft", "ytop", "xright", "ybottom")


def overlap(one, other):
    return (one["xleft"] <= other["xright"] and other["xleft"] <= one["xright"]
            and one["ytop"] <= other["ybottom"] and other["ytop"] <= one["ybottom"])


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("width, height, font_scale", SIZES, ids=[f"{w}x{h}-{f}" for w, h, f in SIZES])
def test_the_default_windows_lie_side_by_side_on_the_screen(station, tmp_path, width, height, font_scale, layout):
    station.configure({"Screen width (%)": -width, "Screen height (%)": -height, "font scale": font_scale})
    (station.eme / "own_info").write_text(OWN_INFO)
    (station.eme / "nivora_dxdata").write_text("0\n0\n")
    band = signals.write_wav(tmp_path / "band.wav", RATE, signals.noise(RATE, 4))
    (station.folder / "adwav").write_text(f"{band}\n")  # no parameter file of its own, so the moon is tracked
    station.set_mode_parameters("ssb", RATE, LAYOUTS[layout])
    station.start()
    station.type("2dnyn0\n0\n")
    station.wait_for_receiver()
    station.wait_for("filter bw:")
    eme = station.parameters("par_ssb_eg")
    station.click(eme["xleft"] + 7, eme["ybottom"] - 8)  # unfolded, it is at its largest
    station.wait_for_match(r"az=\d+\.\d el=-?\d+\.\d")

    windows = {path.name: station.parameters(path.name) for path in sorted(station.folder.glob("par_ssb_??"))}
    assert {"par_ssb_wg", "par_ssb_bg", "par_ssb_mg", "par_ssb_eg"} <= set(windows)
    for name, window in windows.items():
        assert 0 <= window["xleft"] < window["xright"] < width and 0 <= window["ytop"] < window["ybottom"] < height, \
            (name, [window[edge] for edge in EDGES])
    for (one, first), (other, second) in itertools.combinations(windows.items(), 2):
        assert not overlap(first, second), (one, [first[e] for e in EDGES], other, [second[e] for e in EDGES])
    screen = station.screen()
    assert "filter bw:" in screen
    assert re.search(r"\d\.\d{3}", screen.text)  # the waterfall's frequency figures
    # The baseband spectrum's dB lines.
    bg = windows["par_ssb_bg"]
    middle = screen.pixels[bg["yborder"]:bg["ybottom"], (bg["xleft"] + bg["xright"]) // 2 - 20:][:, :40]
    assert ((middle == (0, 168, 0)).all(axis=2).all(axis=1)).sum() >= 3
    if layout == "every window":  # the S-meter keeps its chart beside the coherent window
        assert windows["par_ssb_mg"]["xright"] - windows["par_ssb_mg"]["xleft"] >= 12.5 * CELLS[font_scale][0]
    if layout == "plain":  # room for the chart, not only for the level bar
        meter = windows["par_ssb_mg"]
        assert meter["xright"] - meter["xleft"] >= 12.5 * CELLS[station.font_scale][0]
        if font_scale < 5:  # at the largest font the default ygain leaves S9 above the room of the screen
            assert "S9" in screen


# What the receive screen writes outside its windows, and what a window leaves when it goes.

WARNINGS = ("I/Q PHASE NOT CALIBRATED!!", "FILTERS NOT CALIBRATED!!")
LOW_WATERFALL = {"ytop": 300, "ybottom": 568, "xleft": 0, "xright": 1023, "yborder": 453, "xpoints per pixel": 1,
                 "pixels per xpoint": 1, "first xpoint": 0, "xpoints": 1024, "avg1num": 1, "spek avgnum": 10,
                 "waterfall avgnum": 2, "spur_inhibit": 0, "check": 6660024, "yzero": 1.0, "yrange": 1e6,
                 "wat. db zero": 45.0, "wat. db gain": 0.25}
AFC = {"Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150}


@pytest.fixture
def noise_band(tmp_path):
    return signals.write_wav(tmp_path / "band.wav", RATE, signals.tone(RATE, 5, 6000) + signals.noise(RATE, 5))


def shown_windows(station):
    return {path.name: station.parameters(path.name) for path in sorted(station.folder.glob("rec_??"))}


def box_inside(x, y, columns, station, window):
    """Whether any part of a text of that many columns at (x, y) lies inside the window."""
    width, height = CELLS[station.font_scale]
    return overlap({"xleft": x, "xright": x + columns * width - 1, "ytop": y, "ybottom": y + height - 2}, window)


def check_warnings_whole_and_clear(station):
    """Every piece of a calibration warning belongs to a whole one, and no whole one lies inside a window."""
    screen, windows = station.screen(), shown_windows(station)
    pitch = CELLS[station.font_scale][0]
    whole = [(x, y, len(text)) for text in WARNINGS for x, y in screen.find_all(text)]
    for x, y, columns in whole:
        assert not any(box_inside(x, y, columns, station, window) for window in windows.values()), (x, y)
    for piece in ("I/Q", "PHASE", "FILTERS", "CALIBRATED"):
        for x, y in screen.find_all(piece):
            assert any(y == wy and wx <= x < wx + columns * pitch for wx, wy, columns in whole), (piece, x, y)
    return whole


def test_calibration_warnings_are_covered_wholly_and_a_new_mode_drops_the_old_windows(station, noise_band):
    station.play(noise_band, "wcw", AFC)
    station.wait_for("filter bw:")
    station.wait_for("Fit")  # the AFC window
    check_warnings_whole_and_clear(station)
    afc = station.parameters("rec_ag")

    station.keys("x")
    station.wait_for("B = Back to")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    (station.folder / "rec_ag").unlink()
    station.list_recording(noise_band, "ssb")
    station.keys("2")
    station.wait_for_receiver()
    station.wait_for("filter bw:")
    check_warnings_whole_and_clear(station)
    assert "Fit" not in station.screen() and not (station.folder / "rec_ag").exists()

    # Where the AFC window was, and no window of this mode is, F1 finds nothing and outlines what has help.
    windows = shown_windows(station).values()
    spot = next((x, y) for x in range(afc["xleft"] + 4, afc["xright"], 8) for y in range(afc["ytop"] + 4, afc["ybottom"], 8)
                if not any(w["xleft"] <= x <= w["xright"] and w["ytop"] <= y <= w["ybottom"] for w in windows))
    def light_green():
        return (station.screen().pixels == (84, 252, 84)).all(axis=2).sum()
    station.point(*spot)
    before = light_green()
    station.keys("F1")
    station.wait_until(lambda: light_green() > before + 1000, "the outlines")
    assert "AFC" not in station.screen()
    station.keys("space")


def test_f1_on_a_calibration_warning_explains_it(station, noise_band):
    par_files.write(station.folder / "rec_wg", LOW_WATERFALL)
    station.play(noise_band, "ssb")
    station.wait_for("filter bw:")
    whole = check_warnings_whole_and_clear(station)
    assert len(whole) == 2 * 17  # rows 3 to 19, clear of the windows below
    x, y = station.wait_for(WARNINGS[1])
    station.point(x + 20, y + 5)
    station.keys("F1")
    station.wait_for("press C for the calibration menu")
    station.keys("space")
    station.wait_for(WARNINGS[1])


def test_test_mode_texts_and_lamps_stay_clear_of_the_windows(station, noise_band):
    station.play(noise_band, "ssb")
    station.wait_for("filter bw:")
    top_left = station.screen().pixels[:8, :32].copy()  # the waterfall's zoom arrow
    station.keys("F7", "F9", "F11", "F8", "F3")
    texts = ("INPUT TRUNCATED TO", "NOISE LEVEL", "ATTENUATION -10 dB")
    places = [station.wait_for(text) for text in texts]
    windows = shown_windows(station).values()
    lowest_row = max(y for _, y in places)
    for (x, y), text in zip(places, texts):
        assert y == lowest_row and not any(box_inside(x, y, len(text), station, w) for w in windows), text
    assert (station.screen().pixels[:8, :32] == top_left).all()
    x, y = places[-1]
    width, height = CELLS[station.font_scale]
    lamp_band = station.screen().pixels[y:y + height, x + len(texts[-1]) * width:]
    assert (lamp_band == (252, 84, 84)).all(axis=2).sum() == 36  # the lamp of F3, after the texts
    station.keys("F11")
    station.wait_for_absence("ATTENUATION")
    assert "NOISE LEVEL" in station.screen()


def test_the_delay_box_comes_back_whole_when_the_mode_starts_again(station, noise_band):
    station.play(noise_band, "ssb")
    station.keys("t")
    station.wait_for("Delay times")
    station.keys("x")
    station.wait_for("B = Back to")
    station.keys("b")
    station.wait_for_receiver()
    station.wait_for("Delay times")
    station.wait_for("Wdsp:")
    screen = station.screen()
    assert "fft3" in screen and all(len(screen.find_all(name)) == 1 for name in ("Wdsp:", "Scre:", "Ndsp:"))


def test_the_windows_under_the_oscilloscope_are_drawn_anew_when_it_goes(station, noise_band):
    station.configure({"Operator skil": 3})
    station.play(noise_band, "wcw")
    station.click(656, 100)  # on the tone, so that the baseband runs
    station.wait_for("filter bw:")
    station.wait_for("S9")
    cg = station.parameters("rec_cg")
    height = CELLS[station.font_scale][1]
    o_button = (cg["xleft"] + CELLS[station.font_scale][0] - 1, cg["ybottom"] - height // 2 - 1)
    static = [word for _, y, text in station.screen().lines if y < height for word in text.split()]  # the scale
    station.click(*o_button)
    station.wait_for("Coh1")
    station.click(*o_button)
    station.wait_for_absence("Coh1")
    station.wait_until(lambda: all(text in station.screen() for text in static + ["S9", "S5", "filter bw:"]),
                       "the scales and labels whole again")


def test_f1_explains_the_figures_and_read_outs_beside_the_controls(station, noise_band):
    station.play(noise_band, "wcw", AFC)
    station.click(656, 100)
    station.wait_for("filter bw:")
    station.wait_for("Fit")
    width, height = CELLS[station.font_scale]
    bg, ag = station.parameters("rec_bg"), station.parameters("rec_ag")
    bfo_x, bfo_y = station.wait_for("BFO:")
    station.wait_for_match(r"\d\.\d\d%")  # the load line
    places = [
        ((2 * width, station.size[1] - 2 * height + height // 2), "PROCESSOR LOAD"),
        ((bfo_x + width, bfo_y + height // 2), "The BFO offset in Hz"),
        ((bg["xright"] - 2 * width, bg["ybottom"] - height // 2 - 2), "The output mode as one number"),
        (((ag["xleft"] + ag["xright"]) // 2, (ag["ytop"] + ag["ybottom"]) // 2), "AFC GRAPH"),
    ]
    for (x, y), text in places:
        station.point(x, y)
        station.keys("F1")
        station.wait_for(text)
        station.keys("space")
        station.wait_for("filter bw:")


# What decides each receive mode's layout, as the modes have it by default.
MODE_SETTINGS = {
    "wcw": {"First FFT bandwidth (Hz)": 25, "First mixer bandwidth reduction in powers of 2": 6, **AFC},
    "cw": {"First FFT bandwidth (Hz)": 100},
    "hsms": {"First FFT bandwidth (Hz)": 300},
    "ssb": {},
    "fm": {"First mixer bandwidth reduction in powers of 2": 2},
    "am": {"First FFT bandwidth (Hz)": 50, "First mixer bandwidth reduction in powers of 2": 2},
    "qrss": {"First FFT bandwidth (Hz)": 25, "First mixer bandwidth reduction in powers of 2": 5},
}


@pytest.mark.parametrize("mode", MODE_SETTINGS)
def test_every_receive_mode_at_the_largest_font_keeps_its_windows_apart_and_its_scales_figured(station, mode):
    station.configure({"Screen width (%)": -1920, "Screen height (%)": -1080, "font scale": 5, "Operator skil": 3})
    band = signals.tone(RATE, 6, 3000, 0.01) + signals.noise(RATE, 6, 1e-4)
    station.play(signals.write_wav(station.folder / "band.wav", RATE, band), mode, MODE_SETTINGS[mode])
    station.wait_for("filter bw:")
    column, row = CELLS[5]
    wg = station.parameters("rec_wg")
    station.click((wg["xleft"] + 4 * column + wg["xright"] - 2 * column) // 2, wg["ytop"] + 3 * row)

    def figures_on_both_scales():
        bg, lines = station.parameters("rec_bg"), station.screen().lines
        on_top_line = [text for _, y, text in lines if wg["ytop"] <= y < wg["ytop"] + row and re.search(r"\d\.\d{3}", text)]
        on_bg_line = [text for _, y, text in lines if bg["ytop"] <= y < bg["ytop"] + row and re.search(r"\d\.\d{3}", text)]
        return on_top_line and on_bg_line
    station.wait_until(figures_on_both_scales, "frequency figures on the waterfall's and the baseband's scales")

    windows = shown_windows(station)
    for name, window in windows.items():
        assert 0 <= window["xleft"] < window["xright"] < 1920 and 0 <= window["ytop"] < window["ybottom"] < 1080, name
    for (one, first), (other, second) in itertools.combinations(windows.items(), 2):
        assert not overlap(first, second), (one, [first[e] for e in EDGES], other, [second[e] for e in EDGES])
    assert windows["rec_mg"]["xright"] - windows["rec_mg"]["xleft"] >= 12.5 * column  # a chart, not a bar


# One recording listed under a name for each mode: the second mode has no window files of its own yet.
SECOND_MODES = [  # screen, font scale, rate, the first mode and the second
    (1920, 1080, 5, 48000, "hsms", "am"),
    (800, 600, 1, 44100, "hsms", "ssb"),
    (2560, 1440, 2, 192000, "ssb", "wcw"),
]


def use_display(station, width, height):
    if (width, height) != (1920, 1080):
        station.display.close()
        station.display = type(station.display)(station.folder.parent / f"display{width}", width, height)
        station.env["DISPLAY"] = station.display.name


def top_line_figures(station, font_scale):
    wg, row = station.parameters(station.rec_name + "_wg"), CELLS[font_scale][1]
    return sorted({float(figure) for _, y, text in station.screen().lines if wg["ytop"] <= y < wg["ytop"] + row
                   for figure in re.findall(r"\d+\.\d{3}", text)})


@pytest.mark.parametrize("width, height, font_scale, rate, first, second", SECOND_MODES,
                         ids=[f"{w}x{h}-{f}-{first}-{second}" for w, h, f, _, first, second in SECOND_MODES])
def test_a_mode_after_another_opens_on_the_band_of_the_recording(station, width, height, font_scale, rate, first,
                                                                  second):
    use_display(station, width, height)
    station.configure({"Screen width (%)": -width, "Screen height (%)": -height, "font scale": font_scale,
                       "Operator skil": 3})
    tone_mhz = 7 - 0.1 * rate / 1e6  # the band's centre is the default 7 MHz
    band = signals.tone(rate, 8, -0.1 * rate, 0.01) + signals.noise(rate, 8, 1e-4)
    recording = signals.write_wav(station.folder / "band.wav", rate, band)
    for name, mode in (("one", first), ("two", second)):
        values = par_files.changed(par_files.GENPARM, {"A/D speed": rate, **MODE_SETTINGS[mode]})
        par_files.write(station.folder / name, values, f"{par_files.mode_letter(mode)}110 [0 0]\n")
    (station.folder / "adwav").write_text(f"{recording} one\n{recording} two\n")
    station.start()
    for line, station.rec_name in enumerate(("one", "two")):
        station.keys("4")
        station.wait_for("X to return")
        station.type(f"{line}\n")
        station.wait_for_receiver()
        figures = station.wait_until(lambda: top_line_figures(station, font_scale), "figures on the waterfall's scale")
        assert all(abs(figure - 7) < rate / 2e6 for figure in figures), figures
        if line == 1:  # a meteor-scatter waterfall is narrow by default, with room for one figure
            assert len(figures) >= 2 and figures[0] < tone_mhz < figures[-1], figures
        station.seconds_to_leave()
        station.keys("x")
        station.wait_for("ESC=Quit program")


def test_f1_on_a_message_of_the_main_waterfall_explains_it(station, soundcards):
    soundcards.feed("antenna", iq_tone(LIVE_RATE, 12500, 3000))
    start(station, soundcards, live_receiver(soundcards, portaudio=False))
    station.keys("d")  # SSB on the live input
    station.wait_for_receiver()
    station.wait_for("filter bw:")
    wg = station.parameters("par_ssb_wg")
    speaker = soundcards.listen("speaker")
    station.click((wg["xleft"] + wg["xright"]) // 2, wg["ytop"] + 40)  # the output runs once a frequency is chosen
    speaker.take_when(LIVE_RATE // 10, lambda sound: abs(sound).max() > 0)
    # The program holds still for a while, and the loudspeaker's card runs dry meanwhile.
    station.process.send_signal(signal.SIGSTOP)
    time.sleep(1.5)
    station.process.send_signal(signal.SIGCONT)
    x, y = station.wait_for("RX UNDERRUN_ERROR")
    station.point(x + 20, y + 4)
    station.keys("F1")
    station.wait_for("The sound card ran dry")
    station.keys("space")
    station.wait_for("filter bw:")
    station.point(wg["xleft"] + 8 * CELLS[station.font_scale][0], wg["yborder"] + 20)  # elsewhere in the spectrum
    station.keys("F1")
    station.wait_for("MAIN WATERFALL AND SPECTRUM")
    station.keys("space")


# One folder over starts on other screens and fonts, the second screen larger than the first, the fourth smaller.
STARTS = [(1024, 768, 4, 2), (1280, 1024, 1, 2), (1280, 1024, 5, 2), (800, 600, 2, 1), (1280, 1024, 3, 2)]


def window_edges(station):
    return {name: [station.parameters(f"rec_{name}")[edge] for edge in EDGES] for name in ("wg", "bg", "mg", "cg", "fg")}


def test_windows_not_moved_by_hand_take_the_size_of_each_screen_and_font(make_station, tmp_path):
    band = signals.write_wav(tmp_path / "band.wav", RATE, signals.tone(RATE, 6, 6000, 0.01) + signals.noise(RATE, 6, 1e-4))
    station = make_station()
    for start, (width, height, font_scale, skill) in enumerate(STARTS):
        station.configure({"Screen width (%)": -width, "Screen height (%)": -height, "font scale": font_scale,
                           "Operator skil": skill})
        station.play(band, "ssb")
        column, row = CELLS[font_scale]
        if start == 0:  # on the carrier, 6 kHz above the middle
            (x0, _), (x1, y) = station.wait_for("7.000"), station.wait_for("7.010")
            station.click(x0 + (x1 - x0) * 0.6 + 5 * column // 2, y + 3 * row)
        x, y = station.wait_for("filter bw:")
        if width // 2 >= 40 * column:  # the baseband window's read-out whole, clear of the boxes at its right
            station.wait_until(lambda: any(place[1] == y for place in station.screen().find_all("Hz")),
                               "the filter's width in Hz")
        windows = window_edges(station)
        assert windows["wg"][2] == min(windows["wg"][2], width - 1)
        meter = windows["mg"]
        assert meter[2] - meter[0] >= 12.5 * column, (start, meter)  # a chart with its scale, not a bar
        station.wait_until(lambda: re.search(r"S[1-9]", station.screen().text), "the S-meter's figures")
        station.quit()

    fresh = make_station()
    fresh.configure({"Screen width (%)": -1280, "Screen height (%)": -1024, "font scale": 3})
    fresh.play(band, "ssb")
    fresh.wait_for("filter bw:")
    assert window_edges(station) == window_edges(fresh)


def test_the_frequency_window_let_go_over_the_load_line_keeps_off_it(station, noise_band):
    use_display(station, 800, 600)
    station.configure({"Screen width (%)": -800, "Screen height (%)": -600, "Operator skil": 1})
    station.play(noise_band, "ssb")
    station.wait_for("filter bw:")
    x, y = station.wait_for_match(r"\d\.\d\d%") and station.screen().find("%")
    fg = station.parameters("rec_fg")
    station.drag((fg["xleft"] + 40, fg["ytop"] + 1), (fg["xleft"] + 40, 598))
    width, height = CELLS[station.font_scale]
    load_line = {"xleft": 0, "xright": 13 * width - 1, "ytop": y, "ybottom": y + height - 1}
    station.wait_until(lambda: station.parameters("rec_fg") != fg, "the window moved")
    assert not overlap(station.parameters("rec_fg"), load_line), station.parameters("rec_fg")
    station.wait_for("0 dB")
    station.wait_for_match(r"\d\.\d\d% +\( *\d+%\)")


def test_a_carrier_stands_as_a_stroke_in_the_baseband_spectrum_and_its_db_figures_clear_of_the_gain_bar(station, tmp_path):
    band = signals.tone(RATE, 10, 6000, 0.01) + signals.noise(RATE, 10, 1e-4)  # 40 dB over the noise in a bin
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "ssb")
    column, row = CELLS[station.font_scale]
    (x0, _), (x1, y) = station.wait_for("7.000"), station.wait_for("7.010")
    station.click(x0 + (x1 - x0) * 0.6 + 5 * column // 2, y + 3 * row)
    station.wait_for("filter bw:")
    bg = station.parameters("rec_bg")
    first_x, last_x = bg["xleft"] + 4 * column, bg["xright"] - 2 * column
    plot_top, plot_bottom = bg["yborder"] + row + 4, bg["ybottom"] - 3 * row

    def longest_white_run():
        white = (station.screen().pixels[plot_top:plot_bottom, first_x:last_x] == (252, 252, 252)).all(axis=2)
        longest = 0
        for x in range(white.shape[1]):
            rows = np.flatnonzero(white[:, x])
            if len(rows):
                breaks = np.flatnonzero(np.diff(rows) > 1)
                longest = max(longest, np.diff(np.concatenate(([0], breaks + 1, [len(rows)]))).max())
        return longest
    station.wait_until(lambda: longest_white_run() > 3 * row, "the carrier as a stroke above the noise")

    # Each dB line has its figure just above it, where the glyphs can be read.
    screen = station.screen()
    lines = [y for y in range(plot_top, plot_bottom)
             if (screen.pixels[y, first_x:last_x] == (0, 168, 0)).all(axis=1).mean() > 0.6]
    figures = {y for x, y, text in screen.lines if x == first_x + 2 and re.fullmatch(r"-?\d+", text.strip())}
    assert len(lines) >= 2 and all(line - row + 1 in figures for line in lines if line - row + 1 >= plot_top), \
        (lines, figures)
