"""The AFC and spur removal in the running receiver, judged by what it shows and by the audio it records."""
import time as _time

import numpy as np
import pytest
import scipy.signal

import signals

RATE = 48000
HZ_PER_BIN = RATE / 4096
NOISE = 3e-3
WEAK_SIGNAL_CW = {
    "First FFT bandwidth (Hz)": 25, "First FFT storage time (s)": 4, "Enable AFC/SPUR/DECODE": 1,
    "AFC lock range Hz": 150, "First mixer bandwidth reduction in powers of 2": 6, "Output delay margin (ms)": 200,
}
EACH_FFT = pytest.mark.parametrize("second_fft", [0, 1], ids=["fft1", "fft2"])


def column_of(station, hz):
    wg = station.parameters("rec_wg")
    return 32 + ((hz + RATE / 2) / HZ_PER_BIN - wg["first xpoint"]) / wg["xpoints per pixel"]


def spur_marks(station):
    """The count in the upper right corner of the main waterfall."""
    wg = station.parameters("rec_wg")
    corner = [text for x, y, text in station.screen().lines
              if x > wg["xright"] - 40 and wg["ytop"] + 14 < y < wg["ytop"] + 30]
    return int(corner[0]) if corner and corner[0].isdigit() else 0


class Audio:
    """The receiver's sound, through its own recorder."""

    def __init__(self, station):
        self._station, self._file = station, station.recordings / "audio.wav"
        station.keys("w")
        station.wait_for("=>")
        station.type("audio\n")
        station.wait_until(self._file.exists)

    def next_second(self):
        start = self._file.stat().st_size & ~3
        self._station.wait_until(lambda: self._file.stat().st_size > start + 2 * RATE, "a second of audio")
        return np.frombuffer(self._file.read_bytes()[start:start + 2 * RATE], "<i2").astype(float)

    def tones(self):
        """The frequencies that stand 25 dB out of the passband's noise."""
        hz, db = signals.spectrum_db(self.next_second(), RATE)
        passband = (hz > 400) & (hz < 2400)
        peaks, _ = scipy.signal.find_peaks(db[passband], height=np.median(db[passband]) + 25, distance=100)
        return hz[passband][peaks]


@pytest.mark.sanitized
@EACH_FFT
def test_the_afc_holds_the_pitch_of_a_wandering_signal(station, tmp_path, second_fft):
    seconds = 40  # one slow swing of 30 Hz to each side, so that the recording repeats without a jump
    time = np.arange(RATE * seconds) / RATE
    swing = np.exp(1j * 30 * seconds * np.sin(2 * np.pi * time / seconds))
    band = signals.tone(RATE, seconds, -6000, NOISE / 2) * swing + signals.noise(RATE, seconds, NOISE)
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "wcw", {
        **WEAK_SIGNAL_CW, "Enable second FFT": second_fft, "Second FFT bandwidth factor in powers of 2": 0})
    station.wait_for("Fit 25")
    station.click(column_of(station, -6000), 100)
    station.wait_for(" kHz")
    audio = Audio(station)

    pitches = []
    for _ in range(6):
        hz, db = signals.spectrum_db(audio.next_second(), RATE)
        pitches.append(hz[db.argmax()])
    assert np.ptp(pitches) <= 4


def test_the_afc_windows_settings_are_limited_and_saved(station, tmp_path):
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, signals.noise(RATE, 2, NOISE)), "wcw", WEAK_SIGNAL_CW)
    for button, typed, shown in [("Avg 11", "20", "Avg 21"), ("Fit 25", "10", "Fit 10"), ("Del 15", "99", "Del 15"),
                                 ("Fit 10", "30", "Fit 30")]:
        station.click_on(button)
        station.wait_for_absence(button)
        station.type(typed + "\n")
        station.wait_for(shown)

    ag = station.parameters("rec_ag")
    station.click(ag["xleft"] + 6, ag["ytop"] + 60)
    station.wait_until(lambda: station.parameters("rec_ag")["min S/N"] > 3)
    station.click(ag["xleft"] + 7, ag["ybottom"] - 9)
    station.wait_until(lambda: station.parameters("rec_ag")["mode"] == 0)
    assert station.parameters("rec_ag").items() >= {"fit points": 30, "delay": 15, "check": 5550024}.items()


def play_three_spurs(station, tmp_path, changes):
    spurs = [-7800, -7200.5, -6600.25]
    band = sum(signals.tone(RATE, 4, hz, NOISE * 3) for hz in spurs) + signals.noise(RATE, 4, NOISE)
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "ssb", {
        "First FFT bandwidth (Hz)": 25, "First FFT storage time (s)": 4, "Max no of spurs to cancel": 10,
        "Second FFT bandwidth factor in powers of 2": 1, **changes})
    station.click(column_of(station, spurs[1]), 100)
    return spurs, Audio(station)


@pytest.mark.sanitized
@EACH_FFT
def test_spurs_are_found_and_silenced_until_the_search_is_switched_off(station, tmp_path, second_fft):
    _, audio = play_three_spurs(station, tmp_path, {"Enable AFC/SPUR/DECODE": 2, "Enable second FFT": second_fft})
    station.wait_until(lambda: spur_marks(station) == 3, "three spurs")
    station.wait_until(lambda: len(audio.tones()) == 0, "the spurs to fall silent")

    wg = station.parameters("rec_wg")
    station.click(wg["xright"] - 8, wg["ytop"] + 45)
    station.wait_until(lambda: len(audio.tones()) == 3, "the spurs to come back")


def test_e_takes_the_spur_under_the_mouse_and_c_lets_it_go(station, tmp_path):
    spurs, audio = play_three_spurs(station, tmp_path, {"Enable AFC/SPUR/DECODE": 1})
    station.wait_until(lambda: len(audio.tones()) == 3, "three tones")
    station.point(column_of(station, spurs[1]) + 1, 100)
    station.wait_until(lambda: station.keys("e") or spur_marks(station) == 1, "the capture")
    station.wait_until(lambda: np.diff(audio.tones()).round(-1).tolist() == [1200], "the middle tone to go")
    station.keys("c")
    station.wait_until(lambda: len(audio.tones()) == 3, "the spur to come back")


@EACH_FFT
def test_fast_playback_with_the_afc_reaches_the_end_of_the_recording(station, tmp_path, second_fft):
    seconds = 30
    time = np.arange(RATE * seconds) / RATE
    drifting = np.exp(1j * np.pi * time * time)  # 1 Hz a second
    band = signals.tone(RATE, seconds, -6000, NOISE / 2) * drifting + signals.noise(RATE, seconds, NOISE)
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "wcw",
                 {**WEAK_SIGNAL_CW, "Enable second FFT": second_fft, "Second FFT bandwidth factor in powers of 2": 0},
                 repeat=False)
    station.wait_for("Fit 25")
    station.click(column_of(station, -6000), 100)
    station.wait_for(" kHz")
    assert "Rxfi" in station.threads()
    station.keys("F3")
    started = _time.monotonic()
    station.wait_until(lambda: "Rxfi" not in station.threads(), "the end of the recording")
    print(f"played to the end in {_time.monotonic() - started:.1f} s")
    assert {"Ndsp", "Scre"} <= set(station.threads())
    station.quit()
    assert station.exit_status() == 0


@EACH_FFT
def test_a_carrier_that_goes_frees_its_slot(station, tmp_path, second_fft):
    seconds, gone_after = 60, 15
    spurs = [-7800, -7200.5, -6600.25]
    neighbour = spurs[1] + 10 * HZ_PER_BIN  # keyed, four times a second, so that it is no spur
    band = (sum(signals.tone(RATE, seconds, hz, NOISE * 3) for hz in spurs) + signals.noise(RATE, seconds, NOISE)
            + signals.tone(RATE, seconds, neighbour, NOISE * 3) * (np.arange(RATE * seconds) // (RATE // 4) % 2))
    band[:RATE * gone_after] += signals.tone(RATE, gone_after, -5000, NOISE * 3)
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "ssb", {
        "First FFT bandwidth (Hz)": 25, "First FFT storage time (s)": 4, "Max no of spurs to cancel": 10,
        "Second FFT bandwidth factor in powers of 2": 1, "Enable AFC/SPUR/DECODE": 2, "Enable second FFT": second_fft},
        repeat=False)
    station.wait_until(lambda: spur_marks(station) == 4, "four spurs")
    station.wait_until(lambda: spur_marks(station) == 3, "the slot of the carrier that went")


@EACH_FFT
def test_a_signal_ten_bins_from_a_spur_sounds_the_same_with_the_spur_removed(station, tmp_path, second_fft):
    spurs = [-7800, -7200.5, -6600.25]
    neighbour = spurs[1] + 10 * HZ_PER_BIN  # keyed, four times a second, so that it is no spur
    band = (sum(signals.tone(RATE, 8, hz, NOISE * 3) for hz in spurs) + signals.noise(RATE, 8, NOISE)
            + signals.tone(RATE, 8, neighbour, NOISE * 3) * (np.arange(RATE * 8) // (RATE // 4) % 2))
    # Weak signal CW: a narrow filter around the neighbour, and a fixed gain.
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "wcw", {
        **WEAK_SIGNAL_CW, "AFC lock range Hz": 0, "Max no of spurs to cancel": 10, "Enable AFC/SPUR/DECODE": 2,
        "Enable second FFT": second_fft, "Second FFT bandwidth factor in powers of 2": 0})
    station.wait_until(lambda: spur_marks(station) == 3, "three spurs")
    station.click(column_of(station, neighbour), 100)
    audio = Audio(station)

    def neighbour_db():
        """Its power over eight seconds, a whole turn of the recording."""
        sound = np.concatenate([audio.next_second() for _ in range(8)])
        return 10 * np.log10(np.mean(sound ** 2))

    audio.next_second()
    cleaned = neighbour_db()
    wg = station.parameters("rec_wg")
    station.click(wg["xright"] - 8, wg["ytop"] + 45)
    station.wait_until(lambda: spur_marks(station) == 0, "the spurs to be let go")
    audio.next_second()
    kept = neighbour_db()
    print(f"the neighbour ten bins away: {cleaned - kept:+.2f} dB with the spurs removed")
    assert abs(cleaned - kept) < 0.5


def test_the_frequency_lines_of_the_afc_graph_stop_before_its_db_figures(station, tmp_path):
    band = signals.tone(RATE, 8, -6000, NOISE) + signals.noise(RATE, 8, NOISE)
    station.play(signals.write_wav(tmp_path / "band.wav", RATE, band), "wcw", WEAK_SIGNAL_CW)
    station.wait_for("Fit 25")
    station.click(column_of(station, -6000), 100)
    station.wait_for(" kHz")  # tracking: the graph has its frequency scale
    ag = station.parameters("rec_ag")
    figures = station.screen().pixels[ag["ytop"] + 1:ag["ybottom"], ag["xright"] - 2 * 8 - 2:ag["xright"]]
    assert not (figures == (84, 84, 84)).all(axis=2).any()  # no grey of the frequency lines among them
    assert "10" in station.screen()
