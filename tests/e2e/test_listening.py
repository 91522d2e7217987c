"""From a click in the waterfall to the sound card."""
import re
import time

import numpy as np
import pytest
import scipy.signal

import signals
from listening import keying_correlation, radio, record, write_baseband  # noqa: F401
from soundcards import soundcards  # noqa: F401

RATE = 48000
SECONDS = 16  # whole blocks, and whole cycles of every tone, so that the recording repeats smoothly
DIAL = 6000


def carrier(hz, amplitude=0.01, rate=RATE):
    return signals.tone(rate, SECONDS, hz, amplitude)


def hiss(rate=RATE):
    return signals.noise(rate, SECONDS, 1e-4)


def am(hz, tone_hz):
    return carrier(hz) * (1 + 0.5 * carrier(tone_hz, 1).real)


def fm(hz, tone_hz, deviation, rate=RATE):
    return carrier(hz, 0.1, rate) * np.exp(1j * deviation / tone_hz * carrier(tone_hz, 1, rate).imag)


@pytest.mark.parametrize("second_fft", [0, 1])
def test_cw_sounds_at_the_bfo_less_its_offset(radio, second_fft):
    band = carrier(DIAL) + carrier(-DIAL + 100) + hiss()
    radio.play(band, "cw", changes={"Enable second FFT": second_fft})
    radio.tune(DIAL)
    sound = radio.hear_tone(555, purity=45, seconds=1)  # the mode's default
    assert 10 ** (sound.level(555) / 20) == pytest.approx(11520, rel=0.03)
    radio.tune(-DIAL)
    radio.hear_tone(455, purity=45, seconds=1)


@pytest.mark.parametrize("noise_steps", [30, 300], ids=["quiet-card", "hot-card"])
def test_cw_keeps_its_keying_with_the_modes_defaults(radio, noise_steps):
    """Morse at 20 words a minute, 6 dB over the noise in 2500 Hz. The band noise is `noise_steps` rms in each of I
    and Q: with a quiet 16-bit card it stays below the AGC's level; a hot one puts it above, where an AGC that let
    the noise up in every gap would take the keying out of the sound."""
    units = signals.morse_key("OK7TT DE OK7TT K")  # 150 dots of 60 ms: it repeats every 9 s
    seconds = 0.06 * len(units)
    noise = noise_steps * np.sqrt(2) / 32767
    band = signals.tone(RATE, seconds, DIAL, noise * np.sqrt(10**0.6 * 2500 / RATE)) * np.repeat(units, RATE * 6 // 100)
    radio.play(band + signals.noise(RATE, seconds, noise), "cw",
               changes={"First mixer bandwidth reduction in powers of 2": 0})
    radio.tune(DIAL)
    sound = record(radio.station, seconds)
    correlation = keying_correlation(sound, np.repeat(units, 60))
    print(f"envelope against the key: {correlation:.3f}")
    assert correlation >= 0.9


@pytest.mark.parametrize("bfo, wanted, unwanted", [(-1500, 1000, 700), (1500, 700, 1000)], ids=["usb", "lsb"])
def test_ssb_gives_one_sideband_only(radio, bfo, wanted, unwanted):
    suppressed = DIAL + bfo
    band = carrier(suppressed + 1000) + carrier(suppressed - 700) + hiss()
    radio.play(band, "ssb", baseband={"filter flat": 1200, "filter curved": 0, "BFO freq": bfo})
    radio.tune(DIAL)
    sound = radio.hear_tone(wanted, purity=50)
    assert sound.level(wanted) - sound.level(unwanted) > 60


@pytest.mark.parametrize("mode, band", [("am", am(DIAL + 30, 1000)), ("fm", fm(DIAL, 1000, 2000))], ids=["am", "fm"])
def test_the_modulation_is_heard_with_the_modes_defaults(radio, mode, band):
    radio.play(band + hiss(), mode, changes={"First mixer bandwidth reduction in powers of 2": 1})
    radio.tune(DIAL)
    radio.hear_tone(1000, purity=40)


def test_the_squelch_follows_the_signal(radio):
    radio.play(carrier(DIAL) + hiss(), "cw", baseband={"Squelch level": 10, "Output gain": 100})
    radio.tune(-DIAL)
    radio.station.wait_for("OFF")
    radio.hear(lambda sound: not sound.samples.any())
    radio.tune(DIAL)
    radio.hear_tone(600)
    radio.station.wait_for_absence("OFF")


def test_an_unsound_window_file_is_named_and_kept_and_only_its_bad_line_takes_the_default(station):
    mine = {"BFO freq": 1234.5, "Filter shift": 3, "AGC attack": 5}
    write_baseband(station, {**mine, "yrange": 0})
    station.play(signals.write_wav(station.folder / "band.wav", RATE, hiss()), "cw")
    station.wait_for_match(r"rec_bg: line \d+ \(yrange\) is outside its limits; its default, the rest as read")
    station.wait_for("BFO:1234")
    assert station.parameters("rec_bg")["yrange"] == 0  # the window shows, and writes nothing yet

    bg = station.parameters("rec_bg")  # a drag of its right edge: the first change writes what was read
    middle = (bg["ytop"] + bg["ybottom"]) // 2
    station.drag((bg["xright"], middle), (bg["xright"] - 12, middle))
    station.wait_until(lambda: station.parameters("rec_bg")["xright"] != bg["xright"], "the drag written")
    written = station.parameters("rec_bg")
    assert {key: written[key] for key in mine} == mine
    assert written["yrange"] != 0


def recorded_audio(station, seconds):
    """`seconds` of what is heard, recorded with W, after the first second of the recording."""
    path = station.recordings / "audio.wav"
    station.keys("w")
    station.wait_for("=>")
    station.type("audio\n")
    station.wait_until(path.exists)
    start = path.stat().st_size & ~3
    station.wait_until(lambda: path.stat().st_size > start + 2 * RATE * (seconds + 1), "the audio")
    return np.frombuffer(path.read_bytes()[start:start + 2 * RATE * (seconds + 1)], "<i2")[RATE:].astype(float)


def passband_edges(samples, centre, level_db):
    """Where the noise's spectrum falls through `level_db` below its middle, on each side of `centre`."""
    hz, power = scipy.signal.welch(samples, RATE, nperseg=8192)
    power = np.convolve(power, np.ones(3) / 3, "same")  # less scatter; a steep skirt looks a bin wider
    db = 10 * np.log10(power / np.median(power[np.abs(hz - centre) < 20]))
    middle = np.searchsorted(hz, centre)

    def crossing(step):
        n = middle
        while db[n + step] >= level_db:
            n += step
        return hz[n] + step * hz[1] * (db[n] - level_db) / (db[n] - db[n + step])
    return crossing(-1), crossing(1), hz, db


@pytest.mark.parametrize("mode, reduction, flat", [("cw", 0, 94), ("cw", 0, 188), ("cw", 4, 94), ("ssb", 0, 1125),
                                                  ("am", 0, 10000), ("am", 1, 8000), ("am", 1, 12000), ("am", 2, 6000)])
def test_the_filter_is_as_wide_as_it_says(station, tmp_path, mode, reduction, flat):
    """On noise, between the points where the audio's spectrum is 6 dB down. With the first mixer at full
    width the bins of the filter are 93.75 Hz wide, so a filter one bin short is plain. AM hears the noise
    beside a carrier with both sides folded onto one, so its audio reaches half the width; its widest steps
    take nearly all of the baseband's band, up to 0.42 of its rate."""
    bin_hz = RATE / 512 / 2 ** reduction
    bfo = flat + 400 if mode == "cw" else -(flat + 400)
    band = signals.noise(RATE, SECONDS, 3e-3)
    if mode == "am":
        band = band + carrier(DIAL, 0.05)
    write_baseband(station, {"filter flat": flat, "filter curved": 50 if mode == "cw" else 0, "bandwidth": 190,
                             "AGC flag": 0, "Output gain": 6 / np.sqrt(flat), "BFO freq": bfo})
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), mode, {
        "First FFT bandwidth (Hz)": 100, "First mixer bandwidth reduction in powers of 2": reduction})
    station.click(528 + 1024 * DIAL // RATE, 100)
    shown = float(station.wait_for_match(r"filter bw:\s*(\d+) Hz").group(1))
    samples = recorded_audio(station, 12)

    if mode == "am":
        _, high, hz, db = passband_edges(samples, 1000, -6)
        _, half_power, _, _ = passband_edges(samples, 1000, -3)
        print(f"read-out {shown:.0f} Hz: audio 3 dB down at {half_power:.0f} Hz, 6 dB down at {high:.0f} Hz")
        assert 2 * high == pytest.approx(shown, rel=0.02)
        # Flat up to near the edge, and no image of the passband where the output resamples the baseband's
        # rate to the card's: it would lie between the rate less the passband and the rate.
        flat_part = (hz > 500) & (hz < 0.85 * shown / 2)
        assert db[flat_part].min() > -1.2
        baseband_rate = RATE / 2 ** reduction
        folded = (hz > baseband_rate - high) & (hz < baseband_rate)
        assert not folded.any() or db[folded].max() < -50
        return
    low, high, hz, db = passband_edges(samples, abs(bfo), -6)
    assert high - low == pytest.approx(shown, abs=max(0.1 * shown, 10))
    # Past the skirt nothing comes back up within three widths.
    low, high, _, _ = passband_edges(samples, abs(bfo), -20)
    beyond = (np.abs(hz - abs(bfo)) < 3 * shown) & ((hz < low - bin_hz) | (hz > high + bin_hz))
    assert db[beyond].max() < -20


# The modes' own defaults for a 48 kHz I/Q recording, where they differ from those that par_files writes.
MODE_DEFAULTS = {
    "cw": {"AFC lock range Hz": 150, "First mixer bandwidth reduction in powers of 2": 3,
           "Baseband storage time (s)": 5},
    "ssb": {"First mixer bandwidth reduction in powers of 2": 3},
    "fm": {"First mixer bandwidth reduction in powers of 2": 1},
    "am": {"First FFT bandwidth (Hz)": 50, "First FFT storage time (s)": 8, "AFC lock range Hz": 350,
           "AFC max drift Hz/minute": 40, "Second FFT bandwidth factor in powers of 2": 0,
           "First mixer bandwidth reduction in powers of 2": 1},
}
# With those: the first FFT's points, half the width of the mode's filter and its BFO (Hz).
EDGE_MODES = {"cw": (1024, 255, 555), "ssb": (1024, 1200, 1500), "fm": (1024, 5025, 0), "am": (2048, 3025, 0)}


def default_shown_bins(points, columns=976):
    """The first and last bin that the main waterfall shows at 1024 x 768, about half the spectrum or more."""
    ratio = points / 2 / columns
    shown = round(ratio) * columns if ratio > 1 else columns // int(1.01 / ratio)
    first = (points - shown) // 3
    return first, first + shown


@pytest.mark.parametrize("mode", EDGE_MODES)
def test_a_station_at_either_edge_of_the_main_waterfall_is_heard_whole(radio, mode):
    """Each mode as it comes, at 1024 x 768, where the waterfall shows only part of the band: a carrier with a
    weak tone on each side, inside the filter; one station just inside each edge of the waterfall, with a
    tone beyond it, sounds as the same station does in the middle of the band."""
    points, width, bfo = EDGE_MODES[mode]
    bin_hz = RATE / points
    first, last = default_shown_bins(points)
    edges = (np.array([first, last]) - points // 2) * bin_hz
    above, below = 0.7 * width, 0.5 * width  # the tones, from the carrier
    # Beyond the edge by a third of the filter, or half way to the end of the band.
    outer = (max(edges[0] - 0.3 * width, (edges[0] - RATE / 2) / 2),
             min(edges[1] + 0.3 * width, (edges[1] + RATE / 2) / 2))
    carriers = [round((outer[0] + below) / bin_hz + 1) * bin_hz, -round(3 * width / bin_hz) * bin_hz,
                round((outer[1] - above) / bin_hz) * bin_hz]
    assert edges[0] + bin_hz < carriers[0] and carriers[0] - below < edges[0]
    assert carriers[2] < edges[1] - bin_hz and carriers[2] + above > edges[1]
    band = hiss() + sum(carrier(hz) + carrier(hz + above, 0.002) + carrier(hz - below, 0.002) for hz in carriers)
    radio.play(band, mode, changes=MODE_DEFAULTS[mode])
    wg = radio.station.parameters("rec_wg")
    assert (wg["first xpoint"], wg["first xpoint"] + wg["xpoints"]) == (first, last)
    audio = (abs(bfo - above), bfo + below) if bfo else (above, below)

    def levels(hz):
        radio.station.click(32 + round(hz / bin_hz) + points // 2 - first, 100)
        radio.hear(lambda sound: sound.level(audio[1]) > np.median(sound.db) + 30, seconds=1)
        sound = radio.hear(lambda sound: True, seconds=1)
        return np.array([sound.level(hz) for hz in audio])

    middle = levels(carriers[1])
    for hz in carriers[::2]:
        heard = levels(hz)
        print(f"{mode} at {hz:.0f} Hz: tones {heard - middle} dB against the middle of the band")
        assert np.abs(heard - middle).max() < 1


class Window:
    """The baseband window at its default place."""
    OUTPUT_ROW = 470
    FLAT_MARK_ROW = 373
    MODE_NUMBER = (486, 483)

    def __init__(self, station):
        self.station = station

    def saved(self, key):
        return self.station.parameters("rec_bg")[key]

    def changing(self, key, action):
        before = self.saved(key)
        action()
        self.station.wait_until(lambda: self.saved(key) != before, f"a new {key}")

    def press_output(self, x, number):
        """Presses a button of the output row and waits for the mode number in the corner."""
        self.station.click(x, self.OUTPUT_ROW)
        self.station.wait_until(lambda: self.MODE_NUMBER in self.station.screen().find_all(f"{number:3d}"),
                                f"output mode {number}")


TOURS = {
    "cw": dict(band=lambda: carrier(DIAL + 10) + carrier(-DIAL + 10) + hiss(), tone=590, rate=RATE, reduction=2,
               baseband={}, coh_x=343),
    "am": dict(band=lambda: am(DIAL, 1000) + am(-DIAL, 1000) + hiss(), tone=1000, rate=RATE, reduction=1,
               baseband={"filter flat": 3000, "Output gain": 5000}, coh_x=403),
    "fm": dict(band=lambda: fm(0, 1000, 3000, 192000), tone=1000, rate=192000, reduction=0,
               baseband={"filter flat": 60000, "bandwidth": 800, "AGC flag": 0, "Output gain": 20}, coh_x=403),
}


@pytest.mark.sanitized
@pytest.mark.parametrize("mode", [pytest.param(mode, marks=[pytest.mark.wide_real_time] * (mode != "cw"))
                                  for mode in TOURS])
def test_the_tone_returns_after_every_change(radio, mode):
    tour, station, window = TOURS[mode], radio.station, Window(radio.station)
    radio.play(tour["band"](), mode, tour["rate"], {"First mixer bandwidth reduction in powers of 2": tour["reduction"]},
               tour["baseband"])

    def hear(hz=tour["tone"]):
        radio.hear_tone(hz, purity=10, seconds=0.1)

    for dial in (DIAL, -DIAL) if mode != "fm" else (750, 0):
        radio.tune(dial)
        hear()

    # Channels, sample size, and the coherent modes, which take a second channel and keep it.
    for x, number in [(505, 3), (505, 1), (488, 0), (488, 1)]:
        window.press_output(x, number)
        hear()
    for number in (19, 35, 51, 3):
        window.press_output(tour["coh_x"], number)
        if mode != "fm" or number in (19, 3):  # the others detect phase against a carrier
            hear(600 if mode == "cw" and number in (35, 51) else tour["tone"])
    if mode == "cw":
        for x, number in [(432, 67), (432, 1), (309, 5), (309, 9), (309, 1)]:
            window.press_output(x, number)
            hear()

    # The flat edge's mark has a square-root scale.
    bins = 2 * window.saved("filter flat") / (tour["rate"] >> tour["reduction"])
    mark = (34 + int(465 * np.sqrt(bins)), window.FLAT_MARK_ROW)
    window.changing("filter flat", lambda: station.drag(mark, (mark[0] + (-130 if mode == "fm" else 130), mark[1])))
    hear()
    for key, action in [("Filter FIR/FFT", lambda: station.click(489, 354)),
                        ("bandwidth", lambda: station.click(491, 279)),
                        ("xright", lambda: station.drag((514, 330), (700, 330))),
                        ("ybottom", lambda: station.drag((300, 499), (300, 560)))]:
        window.changing(key, action)
        hear()


def test_the_mouse_moves_pitch_level_and_frequency(radio):
    station, window = radio.station, Window(radio.station)
    radio.play(carrier(DIAL) + hiss(), "cw", baseband={"AGC flag": 0, "Output gain": 0.01, "BFO freq": 750})
    radio.tune(DIAL)
    loud = radio.hear_tone(750).level(750)

    # A point is 23.4375 Hz, and the listening frequency lies in column 267.
    station.drag((299, 410), (315, 410))
    radio.hear_tone(1125, seconds=1)
    station.click(275, 320)
    radio.hear_tone(1312.5, seconds=2)

    window.changing("Output gain", lambda: station.click(20, 435))
    change = 20 * np.log10(window.saved("Output gain") / 0.01)
    radio.hear(lambda sound: abs(sound.level(1312.5) - loud - change) < 0.5, seconds=2)


def test_a_right_click_just_after_the_tuning_click_leaves_the_main_channel_where_it_was(radio):
    station = radio.station
    radio.play(carrier(DIAL) + carrier(-DIAL + 100) + hiss(), "cw", changes={"First mixer no of channels": 4})
    radio.tune(DIAL)
    radio.hear_tone(555, seconds=1)
    # Tune to -DIAL and, before the click has been served, add a channel there with the right button.
    station.xdotool("mousemove", 528 - 128, 100, "mousedown", 1, "mouseup", 1,
                    "mousemove", 528 + 128, 100, "mousedown", 3, "mouseup", 3)
    radio.hear_tone(455, purity=45, seconds=1)


def test_the_oscilloscope_arrows_step_by_the_increment_they_show(station, tmp_path):
    from test_morse import open_coherent_oscilloscope

    open_coherent_oscilloscope(station, tmp_path)

    def increment():
        found = [re.search(r"inc=(\d+)", text) for _, _, text in station.screen().lines]
        return next((int(match[1]) for match in found if match), None)

    step = station.wait_until(increment, "the oscilloscope's read-out")
    assert step > 1  # half the oscilloscope's lag, not a single sample
    for key in ["Up", "Up", "Down"]:
        step = max(int(step * 1.3), step + 1) if key == "Up" else max(int(step / 1.3), 1)
        station.keys(key)
        station.wait_until(lambda: increment() == step, f"inc={step} after {key}")


@pytest.mark.sanitized
def test_twenty_runs_leave_no_threads_and_escape_ends_the_last_at_once(radio):
    station = radio.station
    radio.play(carrier(DIAL) + hiss(), "cw")
    between_runs = []
    for _ in range(20):
        radio.tune(DIAL)
        radio.hear_tone(555, purity=10, seconds=0.1)
        station.keys("x")
        station.wait_for("B = Back to")
        between_runs.append(sorted(station.threads()))
        station.keys("b")
        station.wait_for_receiver()
    assert between_runs[1:] == between_runs[:-1]
    radio.tune(DIAL)
    radio.hear_tone(555, purity=10, seconds=0.1)
    pressed = time.monotonic()
    station.keys("Escape")
    assert station.exit_status() == 0
    assert time.monotonic() - pressed < 2


def tone_sinad(audio, rate, tone_hz, top_hz=4000):
    """The tone against everything else from 100 Hz to `top_hz`, in dB."""
    spectrum = np.abs(np.fft.rfft(audio * scipy.signal.windows.blackmanharris(len(audio)))) ** 2
    hz = np.fft.rfftfreq(len(audio), 1 / rate)
    on_tone = np.abs(hz - tone_hz) < 8 * hz[1]
    rest = (hz > 100) & (hz < top_hz) & ~on_tone
    return 10 * np.log10(spectrum[on_tone].sum() / spectrum[rest].sum())


def brickwall_fm_sinad(band, rate, width_hz, tone_hz):
    """What an FM receiver with a filter of exactly `width_hz`, and nothing else in the way, makes of `band`."""
    spectrum = np.fft.fft(band * np.exp(-2j * np.pi * DIAL * np.arange(len(band)) / rate))
    spectrum[np.abs(np.fft.fftfreq(len(band), 1 / rate)) > width_hz / 2] = 0
    passed = np.fft.ifft(spectrum)
    audio = np.angle(passed[1:] * np.conj(passed[:-1]))
    return tone_sinad(audio[RATE:RATE * 13], rate, tone_hz)


@pytest.mark.parametrize("defaults", [False, True], ids=["coarse-bins", "defaults"])
@pytest.mark.parametrize("tone_hz", [1000, 1600, 2400, 3000])
def test_narrow_fm_is_as_clean_as_a_brickwall_filter_of_its_width(station, tmp_path, tone_hz, defaults):
    """3 kHz deviation in the narrow filter, 75 dB above the noise in one hertz: what the filter cuts of the
    sidebands sets the distortion, so a filter that falls off inside its read-out is heard at once. Its edge
    falls over about a bin, 93.75 Hz at reduction 0; at 2400 Hz the second sidebands lie just inside it, 0.3 dB
    short. The mode as it comes has bins of 46.875 Hz and a filter of the same width."""
    carrier_power = 0.1 ** 2
    band = fm(DIAL, tone_hz, 3000) + signals.noise(RATE, SECONDS, np.sqrt(carrier_power / 10 ** 7.5 * RATE))
    path = signals.write_wav(tmp_path / "band.wav", RATE, band)
    _, frames = signals.read_wav(path)
    sent = (frames[:, 0] + 1j * frames[:, 1]) / 32767
    if defaults:
        station.play(path, "fm", MODE_DEFAULTS["fm"])
    else:
        write_baseband(station, {"filter flat": 4969, "filter curved": 0, "bandwidth": 190, "AGC flag": 0,
                                 "Output gain": 2})
        station.play(path, "fm", {"First FFT bandwidth (Hz)": 100,
                                  "First mixer bandwidth reduction in powers of 2": 0})
    station.click(528 + 1024 * DIAL // RATE, 100)
    shown = float(station.wait_for_match(r"filter bw:\s*(\d+) Hz").group(1))
    audio = recorded_audio(station, 12)
    ours, ideal = tone_sinad(audio, RATE, tone_hz), brickwall_fm_sinad(sent, RATE, shown, tone_hz)
    print(f"read-out {shown:.0f} Hz, tone {tone_hz} Hz: SINAD {ours:.2f} dB, a brickwall's {ideal:.2f} dB, "
          f"peak {np.abs(audio).max():.0f}")
    assert ours > ideal - 0.4
