"""A long live run on the virtual sound cards: the loudspeaker keeps pace, the delay stays, nothing grows.

NIVORA_SOAK_MINUTES sets the length (scripts/soak runs 10 or 30); without it the run lasts 90 s.
"""
import os
import time
from pathlib import Path

import numpy as np
import pytest

from soundcards import soundcards  # noqa: F401 (a fixture)
from test_sound_cards import RATE, live_receiver, start

MINUTES = float(os.environ.get("NIVORA_SOAK_MINUTES", 1.5))
SPEAKER_RATE = 48000
PERIOD_S = 2  # the carrier jumps up every two seconds, and the speaker's pitch follows some delay later
JUMP_S = 0.5  # and stays up this long
LOOK_S = 10  # the delay is the median over the jumps heard in this long


def keyed_carrier():
    """PERIOD_S of I and Q: a carrier at 12.5 kHz that is 400 Hz higher for JUMP_S. It repeats without a seam,
    and its level stays, so that the AGC does not blur the jump."""
    frames = PERIOD_S * RATE
    hz = np.where(np.arange(frames) < JUMP_S * RATE, 12900, 12500)
    phase = 2 * np.pi * np.cumsum(hz) / RATE
    return np.round(3000 * np.column_stack([np.cos(phase), np.sin(phase)]))


class PitchClock:
    """Where the pitch jumps up within the speaker's period, counted from the first frame heard."""

    HOP = SPEAKER_RATE // 200  # 5 ms
    SPAN = 4 * HOP

    def __init__(self, speaker):
        self._speaker = speaker
        self._tail = np.zeros(0)
        self.heard = 0  # frames
        self.jumps = []  # (seconds heard, phase in seconds)

    def listen(self, seconds):
        sound = np.concatenate([self._tail, self._speaker.take(int(seconds * SPEAKER_RATE))[:, 0]])
        origin = self.heard - len(self._tail)
        self.heard = origin + len(sound)
        starts = np.arange(0, len(sound) - self.SPAN, self.HOP)
        frames = sound[starts[:, None] + np.arange(self.SPAN)] * np.hanning(self.SPAN)
        pitch = np.abs(np.fft.rfft(frames)).argmax(axis=1)
        high = pitch > (np.percentile(pitch, 5) + np.percentile(pitch, 95)) / 2
        for rise in np.flatnonzero(high[1:] & ~high[:-1]) + 1:
            seconds = (origin + starts[rise] + self.SPAN / 2) / SPEAKER_RATE
            settled = rise >= 20 and not high[rise - 20:rise].any() and high[rise:rise + 20].all()
            if settled and (not self.jumps or seconds > self.jumps[-1][0] + PERIOD_S / 2):
                self.jumps.append((seconds, seconds % PERIOD_S))
        self._tail = sound[-SPEAKER_RATE:]  # a jump at the end is looked at again

    def delay_around(self, seconds):
        """The median phase of the jumps heard within LOOK_S after `seconds`, unwrapped near the first."""
        phases = np.array([phase for heard, phase in self.jumps if seconds <= heard < seconds + LOOK_S])
        assert len(phases) >= LOOK_S / PERIOD_S / 2, f"too few jumps heard after {seconds} s: {self.jumps[-8:]}"
        near_first = (phases - phases[0] + PERIOD_S / 2) % PERIOD_S - PERIOD_S / 2 + phases[0]
        return float(np.median(near_first))


def resident_kib(process):
    status = Path(f"/proc/{process.pid}/status").read_text()
    return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmRSS:")))


@pytest.mark.soak
def test_a_long_live_run_keeps_its_delay_and_its_size(station, soundcards):
    soundcards.feed("antenna", keyed_carrier())
    start(station, soundcards, live_receiver(soundcards, False))
    station.keys("d")
    station.wait_for_receiver()
    station.click(656, 100)
    speaker = soundcards.listen("speaker")
    speaker.take_when(4800, lambda sound: sound.std() > 100)
    speaker.skip_to_now()
    antenna = soundcards.listen("antenna", keep=False)  # for its clock only

    clock = PitchClock(speaker)
    settled_s = min(60, MINUTES * 60 / 3)
    began = time.monotonic()
    samples = []  # (seconds, resident KiB, threads)
    while (heard := clock.heard / SPEAKER_RATE) < MINUTES * 60:
        clock.listen(PERIOD_S * 5)
        if not samples or heard - samples[-1][0] >= min(60, settled_s):
            samples.append((heard, resident_kib(station.process), len(station.threads())))
            screen = station.screen()
            assert "UNDERRUN" not in screen and "OVERRUN" not in screen, screen.text
    wall_s = time.monotonic() - began

    # The speaker's frames are the clock of the measurement, and the two cards' clocks need not agree:
    # what the speaker's clock gains on the antenna's is taken out.
    def clocks_apart(seconds):
        since, until = began + seconds, began + seconds + LOOK_S
        return speaker.lag_around(since, until) - antenna.lag_around(since, until)

    end_s = clock.heard / SPEAKER_RATE - LOOK_S
    first = clock.delay_around(settled_s) + clocks_apart(settled_s)
    last = clock.delay_around(end_s) + clocks_apart(end_s)
    drift_ms = 1000 * ((last - first + PERIOD_S / 2) % PERIOD_S - PERIOD_S / 2)
    gained_ms = 1000 * (clocks_apart(settled_s) - clocks_apart(end_s))
    settled = [sample for sample in samples if sample[0] >= settled_s]
    growth_kib = settled[-1][1] - settled[0][1]
    print(f"{wall_s:.0f} s heard; delay drift {drift_ms:+.1f} ms (the speaker's clock gained {gained_ms:+.1f} ms);"
          f" resident {settled[0][1]} -> {settled[-1][1]} KiB; threads {sorted({sample[2] for sample in samples})}")
    assert abs(drift_ms) < 20
    assert len({sample[2] for sample in settled}) == 1
    assert growth_kib < 4096 + 64 * MINUTES
