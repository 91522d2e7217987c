"""A station that plays a recording into the virtual speaker, and measurements on what is heard there."""
import struct

import numpy as np
import pytest

import par_files
import signals

AUDIO_RATE = 48000


def speaker_settings(soundcards):
    """The keys of par_userint that make the virtual speaker the receiver's output."""
    return {"Rx da device no": soundcards.output("speaker"), "Rx min da speed": 8000, "Rx max da speed": 96000,
            "Rx max da channels": 2, "Rx max da bytes": 2, "Rx min da channels": 1, "Rx min da bytes": 1}


def write_baseband(station, changes=None, name="rec_bg"):
    par_files.write(station.folder / name, par_files.changed(par_files.BASEBAND, changes or {}))


def record(station, seconds, skip=2):
    """`seconds` of the receiver's sound through its own recorder (key W), after the first `skip` seconds, as the
    samples of its first channel."""
    file = station.recordings / "audio.wav"
    station.keys("w")
    station.wait_for("=>")
    station.type("audio\n")
    station.wait_until(lambda: file.exists() and file.stat().st_size >= 44, "the recording")
    channels, rate = struct.unpack_from("<HI", file.read_bytes(), 22)
    start, size = 44 + 2 * channels * round(skip * rate), 2 * channels * round(seconds * rate)
    station.wait_until(lambda: file.stat().st_size >= start + size, f"{skip + seconds} s of sound")
    with file.open("rb") as recording:
        recording.seek(start)
        return np.frombuffer(recording.read(size), "<i2").reshape(-1, channels)[:, 0].astype(float)


def keying_correlation(samples, key, rate=AUDIO_RATE):
    """How well the envelope of a stretch of keyed audio follows the key that sent it: the correlation
    coefficient at the best delay. `key` gives the key for each millisecond and repeats; `samples` covers whole
    repeats of it."""
    ms = rate // 1000
    power = np.convolve(samples**2, np.ones(5 * ms) / (5 * ms), "same")  # over many cycles of the tone
    envelope = np.sqrt(power.reshape(-1, ms).mean(axis=1))
    assert len(envelope) % len(key) == 0
    envelope -= envelope.mean()
    sent = np.tile(key, len(envelope) // len(key)) - key.mean()
    delays = np.fft.irfft(np.fft.rfft(envelope) * np.conj(np.fft.rfft(sent)), len(envelope))
    return delays.max() / np.sqrt((envelope**2).sum() * (sent**2).sum())


class Sound:
    """The spectrum of a stretch of audio."""

    def __init__(self, samples, rate=AUDIO_RATE):
        self.samples = np.asarray(samples, float)
        self.hz, self.db = signals.spectrum_db(self.samples, rate)

    def level(self, hz):
        """In dB above one unit."""
        return self.db[np.abs(self.hz - hz) <= 2 * self.hz[1]].max()

    def is_tone(self, hz, purity=30):
        """Whether there is a tone at `hz`, and everything else lies `purity` dB below it."""
        others = self.db[(np.abs(self.hz - hz) > 8 * self.hz[1]) & (self.hz > 50)]
        peak = self.hz[np.argmax(np.where(self.hz > 50, self.db, -999))]
        return abs(peak - hz) <= self.hz[1] / 2 and self.level(hz) > max(others.max() + purity, 40)


class Radio:
    """The first FFT has 1024 points at every rate, so a pixel of the waterfall is a 1024th of the rate."""

    def __init__(self, station, soundcards):
        self.station, self.soundcards = station, soundcards
        self.rate = self.speaker = None

    def play(self, band, mode, rate=48000, changes=None, baseband=None, settings=None):
        """`changes` are to the mode's parameters, `baseband` to its window, `settings` to par_userint.
        Without `baseband` the window has the mode's defaults."""
        station, self.rate = self.station, rate
        station.env.update(self.soundcards.env)
        station.configure({**speaker_settings(self.soundcards), **(settings or {})})
        if baseband is not None:
            write_baseband(station, baseband)
        self.speaker = self.soundcards.listen("speaker")
        station.play(signals.write_wav(station.folder / "band.wav", rate, band), mode, {
            "First FFT bandwidth (Hz)": rate // 480, "First mixer bandwidth reduction in powers of 2": 2,
            "Output delay margin (ms)": 300, **(changes or {})})

    def tune(self, hz):
        """Clicks `hz` above the middle of the band, which must be a whole number of pixels."""
        pixels, rest = divmod(1024 * hz, self.rate)
        assert rest == 0
        self.station.click(528 + pixels, 100)

    def hear(self, condition, seconds=0.5, channel=0):
        """The first sound from now on that meets the condition. A loaded machine may break up some."""
        self.speaker.skip_to_now()
        frames = self.speaker.take_when(int(seconds * AUDIO_RATE), lambda frames: condition(Sound(frames[:, channel])))
        return Sound(frames[:, channel])

    def hear_tone(self, hz, purity=30, **options):
        return self.hear(lambda sound: sound.is_tone(hz, purity), **options)


@pytest.fixture
def radio(soundcards, station):
    """Import it into the test's module, together with `soundcards`."""
    return Radio(station, soundcards)
