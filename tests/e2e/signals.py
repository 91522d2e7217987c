"""Test signals as complex baseband, with amplitudes in units of full scale, and the WAV files that hold them."""
import wave

import numpy as np


def tone(rate, seconds, hz, amplitude=0.1):
    return amplitude * np.exp(2j * np.pi * hz * np.arange(round(rate * seconds)) / rate)


def noise(rate, seconds, rms=1e-3, seed=1):
    parts = np.random.default_rng(seed).normal(0, rms / np.sqrt(2), (2, round(rate * seconds)))
    return parts[0] + 1j * parts[1]


def to_pcm(*channels):
    """16-bit frames; a complex channel takes two places, I before Q."""
    parts = [part for channel in channels
             for part in ((channel.real, channel.imag) if np.iscomplexobj(channel) else (channel,))]
    return np.clip(np.rint(32767 * np.stack(parts, axis=1)), -32768, 32767).astype("<i2")


def write_wav(path, rate, *channels):
    frames = to_pcm(*channels)
    with wave.open(str(path), "wb") as file:
        file.setparams((frames.shape[1], 2, rate, len(frames), "NONE", ""))
        file.writeframes(frames.tobytes())
    return path


def read_wav(path):
    """The rate, and the 16-bit samples as [frame, channel]."""
    with wave.open(str(path)) as file:
        samples = np.frombuffer(file.readframes(file.getnframes()), "<i2")
        return file.getframerate(), samples.reshape(-1, file.getnchannels())


def spectrum_db(samples, rate):
    """Frequencies and levels in dB of a real signal, through a window with very low side lobes."""
    window = np.kaiser(len(samples), 14)
    amplitude = np.abs(np.fft.rfft(samples * window)) * 2 / window.sum()
    return np.fft.rfftfreq(len(samples), 1 / rate), 20 * np.log10(amplitude + 1e-12)


MORSE = {"C": "-.-.", "D": "-..", "E": ".", "K": "-.-", "O": "---", "Q": "--.-", "T": "-", "7": "--..."}


def morse_key(text):
    """The key for each dot's length, 1 down and 0 up, with seven up after the last word."""
    units = []
    for word in text.split():
        for letter in word:
            for sign in MORSE[letter]:
                units += [1] * (3 if sign == "-" else 1) + [0]
            units += [0, 0]
        units += [0] * 4
    return np.array(units, float)
