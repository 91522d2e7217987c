"""Weak signals through the second FFT: the blanker beside a strong carrier, weak CW under strong clicks, and fast
playback."""

import numpy as np
import pytest

import raw_files
import signals
from listening import Radio, speaker_settings
from soundcards import soundcards  # noqa: F401
from test_recording import YELLOW, bytes_read, pause_and_go_fast, record_to_the_end

RATE = 48000
SECONDS = 16
DIAL = 6000
STRONG = DIAL + 3000  # Hz; 60 dB above the weak carrier
TONE = 555  # the CW mode's pitch
NOISE_RMS = 3e-3
WEAK = 3e-4  # 10 dB above the noise in a first-FFT bin, and below the strong-signal mask


def pulses(per_second=100, raise_db=20, seed=2):
    """Single-sample impulses at random times and phases, which raise the noise floor by `raise_db`."""
    generator = np.random.default_rng(seed)
    count = per_second * SECONDS
    energy = NOISE_RMS**2 * RATE * SECONDS * (10 ** (raise_db / 10) - 1) / count
    train = np.zeros(RATE * SECONDS, complex)
    times = generator.choice(RATE * SECONDS, count, replace=False)
    train[times] = np.sqrt(energy) * np.exp(2j * np.pi * generator.random(count))
    return train


def band(with_pulses):
    clean = (signals.tone(RATE, SECONDS, DIAL, WEAK) + signals.tone(RATE, SECONDS, STRONG, 1000 * WEAK) +
             signals.noise(RATE, SECONDS, NOISE_RMS))
    return clean + pulses() if with_pulses else clean


def signal_to_noise(sounds, hz=TONE):
    """The tone's power over the noise power in one analysis bin, from 15 to 100 Hz beside it, in dB; both
    powers are averaged over the sounds."""
    tone = np.mean([10 ** (sound.level(hz) / 10) for sound in sounds])
    noise = np.mean([10 ** (sound.db[(np.abs(sound.hz - hz) > 15) & (np.abs(sound.hz - hz) < 100)] / 10)
                     for sound in sounds])
    return 10 * np.log10(tone / noise)


def sidebands(sound, hz=TONE):
    """The strongest line from 30 to 110 Hz beside the tone, in dB below it."""
    beside = (np.abs(sound.hz - hz) > 30) & (np.abs(sound.hz - hz) < 110)
    return sound.level(hz) - sound.db[beside].max()


class Listener:
    """A station playing the band, set up as the operator's guide says: the noise bar just past the red mark."""

    def __init__(self, make_station, soundcards, with_pulses):
        self.radio = Radio(make_station(), soundcards)
        self.radio.play(band(with_pulses), "cw", changes={"Enable second FFT": 1, "First FFT amplitude": 200})
        self.station = self.radio.station

    def weak_signal_to_noise(self):
        """Over 12 seconds, after 2 for the AGC to settle."""
        self.radio.tune(DIAL)
        self.station.wait_for("7006.00")
        sounds = [self.radio.hear(lambda sound: sound.is_tone(TONE, 0), seconds=2) for _ in range(7)]
        return float(signal_to_noise(sounds[1:]))

    def strong_sidebands(self):
        self.radio.tune(STRONG)
        self.station.wait_for("7009.00")
        sounds = [self.radio.hear(lambda sound: sound.is_tone(TONE, 30), seconds=2) for _ in range(4)]
        return float(np.median([sidebands(sound) for sound in sounds[1:]]))

    def switch_dumb_blanker_off(self):
        """Its button, at the lower left of the high-resolution graph, goes from A to M to -."""
        button = (5, 485)
        for letter in "M-":
            self.station.click(button[0] + 4, button[1] + 4)
            self.station.wait_until(lambda: button in self.station.screen().find_all(letter),
                                    f"the dumb blanker {letter}")
        self.station.wait_until(lambda: self.station.parameters("rec_hg")["mode (dumb)"] == 0, "the blanker off")


def test_the_blanker_gives_back_a_weak_carrier_beside_a_strong_one(make_station, soundcards):
    clean = Listener(make_station, soundcards, with_pulses=False)
    reference = clean.weak_signal_to_noise(), clean.strong_sidebands()
    clean.station.quit()

    noisy = Listener(make_station, soundcards, with_pulses=True)
    blanked = noisy.weak_signal_to_noise(), noisy.strong_sidebands()
    assert "SELLIM ERROR" not in noisy.station.screen()
    noisy.switch_dumb_blanker_off()
    unblanked = noisy.weak_signal_to_noise(), noisy.strong_sidebands()
    print(f"weak carrier S/N: {reference[0]:.1f} dB without pulses, {blanked[0]:.1f} dB blanked, "
          f"{unblanked[0]:.1f} dB unblanked; strong carrier's sidebands {reference[1]:.1f}, {blanked[1]:.1f}, "
          f"{unblanked[1]:.1f} dB down")
    assert unblanked[0] < reference[0] - 10, "the pulses must matter"
    assert blanked[0] > reference[0] - 3
    assert blanked[1] > unblanked[1] - 1, "blanking the weak path must not key the strong signal"


@pytest.mark.parametrize("second_version", [0, 1, 2], ids=["float", "float2", "16bit"])
@pytest.mark.parametrize("back_version", [0, 1], ids=["back-float", "back-16bit"])
@pytest.mark.parametrize("rf_channels", [1, 2])
def test_every_backward_and_second_fft_version_gives_the_tone(station, soundcards, rf_channels, back_version,
                                                             second_version):
    """The second RF channel gets the same tone, turned and at half the level."""
    seconds = 4
    carrier = signals.tone(RATE, seconds, DIAL, 0.01) + signals.noise(RATE, seconds, 1e-4)
    channels = [carrier, 0.5j * carrier + signals.noise(RATE, seconds, 1e-4, seed=2)][:rf_channels]
    recording = raw_files.Raw(RATE, signals.to_pcm(*channels), rf_channels=rf_channels,
                              mode=raw_files.IQ | (raw_files.TWO_CHANNELS if rf_channels == 2 else 0))
    radio = Radio(station, soundcards)
    radio.rate = RATE
    station.env.update(soundcards.env)
    station.configure(speaker_settings(soundcards))
    radio.speaker = soundcards.listen("speaker")
    station.list_recording(recording.write(station.folder / "band.raw"), "cw", {
        "Enable second FFT": 1, "First backward FFT version": back_version,
        "Second forward FFT version": second_version, "First FFT bandwidth (Hz)": RATE // 480,
        "First mixer bandwidth reduction in powers of 2": 2, "Output delay margin (ms)": 300}, rate=RATE)
    station.start()
    station.keys("1")
    if rf_channels == 2:
        station.wait_for("INIT POLARISATION PARAMETERS FOR TWO CHANNEL RADIO")
        station.type("s")
    station.wait_for_receiver()
    radio.tune(DIAL)
    radio.hear_tone(TONE, purity=30)


CLICK_NOISE_RMS = 1.5e-3
CW_SECONDS = 20
GREEN = (0, 168, 0)


def keyed_cw(clicks_per_second, perfect=False):
    """CQ DE OK7TT at 20 wpm, 6 dB over the noise in 2500 Hz, and clicks that raise the floor by 20 dB: single
    samples at random times, which `perfect` blanking sets to zero. Also the key for each millisecond."""
    key = signals.morse_key("CQ DE OK7TT")
    per_ms = np.repeat(key, 60)  # 60 ms a dot
    count = RATE * CW_SECONDS
    keyed = np.resize(np.repeat(per_ms, RATE // 1000), count)
    amplitude = np.sqrt(10 ** 0.6 * CLICK_NOISE_RMS**2 * 2500 / RATE)
    band = signals.tone(RATE, CW_SECONDS, DIAL, amplitude) * keyed + signals.noise(RATE, CW_SECONDS, CLICK_NOISE_RMS)
    generator = np.random.default_rng(3)
    clicks = clicks_per_second * CW_SECONDS
    times = generator.choice(count, clicks, replace=False)
    energy = CLICK_NOISE_RMS**2 * count * (10 ** (20 / 10) - 1) / clicks
    band[times] = 0 if perfect else band[times] + np.sqrt(energy) * np.exp(2j * np.pi * generator.random(clicks))
    return band, per_ms


def dropouts(samples, key, rate=48000):
    """The faintest key-down moments, the first percentile of the tone's envelope in 100 Hz while the key has been
    down for 20 ms and stays down for 20 more, against its median: near 1 for a steady tone, low where something
    cuts it. `key` gives the key for each millisecond and repeats."""
    ms = rate // 1000
    hz = np.fft.rfftfreq(len(samples), 1 / rate)
    spectrum = np.fft.rfft(samples)
    spectrum[np.abs(hz - TONE) > 50] = 0
    narrow = np.fft.irfft(spectrum, len(samples))
    envelope = np.sqrt(np.convolve(narrow**2, np.ones(2 * ms) / (2 * ms), "same")).reshape(-1, ms).mean(axis=1)
    envelope = envelope[:len(envelope) // len(key) * len(key)][len(key):]  # whole repeats, after the first
    sent = np.tile(key, len(envelope) // len(key))
    delay = np.argmax(np.fft.irfft(np.fft.rfft(envelope - envelope.mean()) * np.conj(np.fft.rfft(sent - sent.mean())),
                                   len(envelope)))
    down = np.convolve(np.roll(sent, delay), np.ones(41), "same") >= 41
    return np.percentile(envelope[down], 1) / np.median(envelope[down])


def noise_bar(station):
    """Where the noise bar and the yellow mark of the dumb blanker stand at the foot of the high-resolution graph:
    the bar's row, the first and last pixel of its green and grey, the green's end and the mark's column."""
    hg = station.parameters("rec_hg")
    pixels = station.screen().pixels[hg["ybottom"] - 30:hg["ybottom"], hg["xleft"]:hg["xright"]]
    green = (pixels == GREEN).all(axis=2)
    rows = np.flatnonzero(green.any(axis=1))
    if not len(rows):
        return None
    row = rows[len(rows) // 2]
    columns = np.flatnonzero(green[row])
    grey = np.flatnonzero((pixels[row] == (84, 84, 84)).all(axis=1))
    mark = np.flatnonzero((pixels[row, columns[0]:] == YELLOW).all(axis=1)) + columns[0]  # the button is yellow too
    if not len(mark) or not len(grey):
        return None
    x = hg["xleft"]
    return hg["ybottom"] - 30 + row, x + columns[0], x + max(grey[-1], columns[-1]), x + columns[-1], x + mark[0]


def fast_playback_with_clicks(station, band, guided):
    """Plays the band at its own speed until the blanker knows the noise, drags the yellow mark as the guide says
    when `guided`, then plays it all in fast playback from its start and returns what was heard."""
    path = signals.write_wav(station.folder.parent / "band.wav", RATE, band)
    station.play(path, "cw", {"Enable second FFT": 1, "First FFT amplitude": 200, "First FFT storage time (s)": 60},
                 repeat=False)
    start = bytes_read(station)
    station.wait_until(lambda: bytes_read(station) > start + 4 * RATE * 2, "two seconds played")
    if guided:
        # A sixth of the bar, which spans 90 dB, past the noise: the mark shows half the limit, which is 18 dB up.
        row, first, last, noise, mark = station.wait_until(lambda: noise_bar(station), "the noise bar")
        station.drag((mark, row), (noise + (last - first + 1) / 6, row))
        factor = station.wait_until(lambda: (factor := station.parameters("rec_hg")["factor (dumb)"]) != 5 and factor,
                                    "the new limit in rec_hg")
        assert 40 < factor < 90, factor
    pause_and_go_fast(station)
    _, samples = signals.read_wav(record_to_the_end(station, 528 + 1024 * DIAL // RATE))
    return samples[:, 0].astype(float)


@pytest.mark.parametrize("clicks_per_second", [100, 20])
def test_the_guides_dumb_limit_keeps_weak_cw_whole_under_strong_clicks(make_station, clicks_per_second):
    """Without calibrated filters a click that reaches the band's edges rings faintly where their response is
    tapered; a dumb limit low enough to catch that ringing silences the signal under it too, a few milliseconds at
    each click."""
    band, key = keyed_cw(clicks_per_second)
    blanked = dropouts(fast_playback_with_clicks(make_station(), band, guided=True), key)
    band, key = keyed_cw(clicks_per_second, perfect=True)
    perfect = dropouts(fast_playback_with_clicks(make_station(), band, guided=False), key)
    print(f"faintest key-down moments at {blanked:.2f} of the tone's median with the guide's limit, {perfect:.2f} "
          "with the clicks taken out beforehand")
    assert blanked > perfect - 0.1
