"""Where the windows of a receive mode lie by default, at the common screen sizes: all on the screen, none over
another, and the baseband window's bottom line and the S-meter's chart to be seen."""
import itertools
import re

import pytest

import signals
from screen import CELLS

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
    if layout == "every window":  # the S-meter keeps its chart beside the coherent window
        assert windows["par_ssb_mg"]["xright"] - windows["par_ssb_mg"]["xleft"] >= 12.5 * CELLS[font_scale][0]
    if layout == "plain":  # room for the chart, not only for the level bar
        meter = windows["par_ssb_mg"]
        assert meter["xright"] - meter["xleft"] >= 12.5 * CELLS[station.font_scale][0]
        if font_scale < 5:  # at the largest font the default ygain leaves S9 above the room of the screen
            assert "S9" in screen
