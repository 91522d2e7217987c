"""Prepares a working directory in which key 2 plays a small synthetic band: demo_station.py FOLDER MODE"""
import ctypes
import sys
from pathlib import Path

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests/e2e"))
import par_files  # noqa: E402
import signals  # noqa: E402

RATE = 48000
SECONDS = 64
CENTRE_MHZ = 7.040
NOISE = 1e-4  # rms, of full scale
TIME = np.arange(RATE * SECONDS) / RATE
# What the program itself chooses for each mode at 48 kHz of I/Q: one halving less than at 96 kHz.
DEFAULT_REDUCTION = {"cw": 3, "ssb": 3, "am": 1}

MORSE = dict(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", """.- -... -.-. -.. . ..-. --. .... .. .--- -.- .-.. -- -.
    --- .--. --.- .-. ... - ..- ...- .-- -..- -.-- --.. ----- .---- ..--- ...-- ....- ..... -.... --... ---.. ----.
    """.split()))
VOWELS = np.array([(730, 1090, 2440), (270, 2290, 3010), (530, 1840, 2480), (570, 840, 2410), (300, 870, 2240)])


def carrier(hz, db):
    """`hz` from the centre, and `db` above the noise in 100 Hz. `hz` may vary with time."""
    phase = 2 * np.pi * np.cumsum(np.broadcast_to(hz, TIME.shape)) / RATE
    return NOISE * np.sqrt(100 / RATE) * 10 ** (db / 20) * np.exp(1j * phase)


def stepped(values, seconds_each, glide):
    """Holds each value in turn, over and over, with soft edges that last `glide` seconds."""
    held = np.asarray(values, float)[(TIME / seconds_each).astype(int) % len(values)]
    edge = np.hanning(int(glide * RATE))
    return np.fft.irfft(np.fft.rfft(held) * np.fft.rfft(edge / edge.sum(), len(held)))


def morse(text, wpm):
    letters = ("00".join("".join("10" if sign == "." else "1110" for sign in MORSE[letter]) for letter in word)
               for word in text.split())
    return stepped([int(unit) for unit in "000000".join(letters) + "0" * 16], 1.2 / wpm, 0.008)


def voice():
    """Syllables without meaning, as an upper sideband."""
    random = np.random.default_rng(7)
    pitch = stepped(random.uniform(100, 150, 256), 0.25, 0.2)
    formants = [stepped(values, 0.25, 0.1) for values in VOWELS[random.integers(len(VOWELS), size=256)].T]
    loudness = stepped(np.repeat(random.random(256) > 0.2, 4) * np.tile([1, 1, 0.7, 0.1], 256), 0.0625, 0.05)
    fundamental = np.exp(2j * np.pi * np.cumsum(pitch) / RATE)
    sound, harmonic = 0, fundamental ** 2
    for number in range(3, 20):
        harmonic = harmonic * fundamental
        sound = sound + harmonic * sum(1 / (rank + 1) / np.hypot(1, (number * pitch - formant) / 80)
                                       for rank, formant in enumerate(formants))
    return loudness * sound


def tune():
    semitones = [0, 4, 7, 12, 9, 7, 4, 7, 5, 4, 2, 5, 4, 2, 0, 0]
    phase = 2 * np.pi * np.cumsum(stepped(440 * 2 ** (np.array(semitones) / 12), 0.5, 0.005)) / RATE
    return stepped([1, 0.7, 0.45, 0.3, 0], 0.1, 0.03) * (0.6 * np.sin(phase) + 0.2 * np.sin(2 * phase))


def band():
    calls = [(-18000, 40, 22), (-15000, 28, 18), (-12000, 18, 25), (-9000, 10, 15), (-6000, 3, 12), (-3000, -3, 8)]
    cw = sum(carrier(hz, db) * morse("CQ CQ TEST DE NIVORA K", wpm) for hz, db, wpm in calls)
    drifting = carrier(3000 + 150 * np.sin(2 * np.pi * TIME / SECONDS), 16)
    ssb = carrier(7500, 36) * voice()
    am = carrier(16500, 48) * (1 + tune())
    return cw + drifting + ssb + am + signals.noise(RATE, SECONDS, NOISE)


def has_sound_card():
    alsa = ctypes.CDLL("libasound.so.2")
    quiet = ctypes.CFUNCTYPE(None)(lambda: None)
    alsa.snd_lib_error_set_handler(quiet)
    device, playback, nonblocking = ctypes.c_void_p(), 0, 1
    opened = alsa.snd_pcm_open(ctypes.byref(device), b"default", playback, nonblocking) == 0
    if opened:
        alsa.snd_pcm_close(device)
    alsa.snd_lib_error_set_handler(None)
    return opened


def write_parameters(folder, mode, with_sound):
    default_device, disabled = 0, -2
    par_files.write(folder / "par_userint", par_files.changed(par_files.USERINT, {
        "Screen height (%)": -640, "Rx da device no": default_device if with_sound else disabled,
        "Rx min da speed": 8000, "Rx max da speed": 96000, "Rx max da channels": 2, "Rx max da bytes": 2,
        "Rx min da channels": 1, "Rx min da bytes": 2}))
    (folder / "adwav").write_text(f"band.wav demo_{mode}\n")
    heading = f"{par_files.mode_letter(mode)}110 [0 0]\n"  # repeat; I and Q; not inverted
    par_files.write(folder / f"demo_{mode}", par_files.changed(par_files.GENPARM, {
        "A/D speed": RATE, "First mixer bandwidth reduction in powers of 2": DEFAULT_REDUCTION[mode],
        "Output delay margin (ms)": 200}), heading)
    par_files.write(folder / f"demo_{mode}_fg", {
        "ytop": 560, "ybottom": 602, "xleft": 0, "xright": 104, "yborder": 581, "direction": 1, "gain": 0,
        "gain_inc": 0, "fq inc": 0.05, "Center freq": CENTRE_MHZ, "Tune freq": 0})
    window = {"ytop": 226, "yborder": 400, "ybottom": 602, "xleft": 108, "xright": 900, "fft3 avgnum": 10}
    par_files.write(folder / f"demo_{mode}_bg", par_files.changed(par_files.BASEBAND, {**window, **{
        "cw": {"filter flat": 100, "filter curved": 150, "bandwidth": 6, "Waterfall avgnum": 1, "Output gain": 2},
        "ssb": {"filter flat": 1250, "BFO freq": -1500, "bandwidth": 12, "Waterfall avgnum": 1, "Output gain": 0.6},
        "am": {"filter flat": 3000, "bandwidth": 24, "Waterfall avgnum": 2, "Output gain": 0.6}}[mode]}))


def main(folder, mode):
    folder.mkdir(parents=True, exist_ok=True)
    if not (folder / "band.wav").exists():
        print("Making the recording ...")
        signals.write_wav(folder / "band.new", RATE, band()).rename(folder / "band.wav")
    with_sound = has_sound_card()
    if not with_sound:
        print("No sound card was found, so the demo runs with its output disabled.")
    write_parameters(folder, mode, with_sound)


if __name__ == "__main__":
    main(Path(sys.argv[1]), sys.argv[2])
