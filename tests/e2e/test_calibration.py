"""Both calibrations through their screens, with an imperfect receiver on a virtual sound card."""
import re

import numpy as np
import pytest
from scipy.special import erfc

import par_files
import signals
import test_blanker
from listening import Radio, speaker_settings
from soundcards import soundcards  # noqa: F401

RATE = 96000
Q_ERROR = 1.02 * np.exp(1j * np.radians(2))
PULSE_PERIOD = 340.3  # samples


def receiver_filter(frequency):
    """4.4 dB of ripple and 35 degrees of curvature; `frequency` is in cycles per sample."""
    ripple = 10 ** (2.2 / 20 * np.sin(2 * np.pi * 2.5 * frequency))
    flanks = 0.5 * erfc((np.abs(frequency) - 0.43) / 0.02)
    return ripple * flanks * np.exp(1j * np.radians(35) * (frequency / 0.35) ** 2)


def pulse_train(peak):
    """It repeats without a seam. Each pulse's spectrum is 41 dB above the noise."""
    pulses = 280
    frequency = np.fft.fftfreq(round(pulses * PULSE_PERIOD))
    comb = pulses * (np.round(frequency * len(frequency)) % pulses == 0)
    rms = peak * 10 ** (-41 / 20) / np.sqrt(PULSE_PERIOD)
    return peak * np.fft.ifft(comb * receiver_filter(frequency)) + signals.noise(len(frequency), 1, rms)


def start(station, soundcards):
    station.env.update(soundcards.env)
    station.configure({"Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2, "Rx ad speed": RATE,
                       "Rx ad device no": soundcards.input("antenna")})
    station.set_mode_parameters("ssb", RATE, {"First FFT bandwidth (Hz)": 200, "Enable second FFT": 1})
    station.start()


def calibrate(station, step):
    station.wait_for("ESC=Quit program")
    station.keys("d")
    station.wait_for_receiver()
    station.keys("x")
    answer(station, "C = Calibrate", "c")
    answer(station, "Calibration routines for SSB", step)


def answer(station, text, *keys):
    station.wait_for(text)
    station.keys(*keys)


def saved(station, name, size):
    path = station.folder / name
    station.wait_until(lambda: path.exists() and path.stat().st_size == size, f"{name} of {size} bytes")
    return np.frombuffer(path.read_bytes()[40:-40], "<f4")


def assert_flat(correction):
    """Up to 0.35 of the rate from the centre. The correction works on the conjugate spectrum."""
    frequency = np.arange(len(correction)) / len(correction) - 0.5
    inside = (np.abs(frequency) > 0.03) & (np.abs(frequency) < 0.35)
    overall = (correction * np.conj(receiver_filter(frequency)))[inside]
    phase = np.unwrap(np.angle(overall))
    phase -= np.polyval(np.polyfit(frequency[inside], phase, 1), frequency[inside])
    ripple_db, ripple_degrees = np.ptp(20 * np.log10(np.abs(overall))), np.ptp(np.degrees(phase))
    print(f"{ripple_db:.3f} dB, {ripple_degrees:.3f} degrees")
    assert ripple_db < 0.3 and ripple_degrees < 2


@pytest.mark.sanitized
def test_the_iq_balance_is_measured_and_saved(station, soundcards):
    def feed(hz):
        tone = signals.tone(RATE, 1, hz, 0.3)
        soundcards.feed("antenna", signals.to_pcm(tone.real + 1j * (tone * Q_ERROR).imag))

    def retune(hz):
        # A transform that holds the end of one tone and the start of the next passes as steady, and after the
        # tone at -12 kHz the image of the one at +12 kHz is the old tone itself. So the tones are parted by a
        # silence that the program has seen.
        soundcards.feed("antenna", signals.to_pcm(np.zeros(RATE)))
        station.wait_for("Signal too weak")
        feed(hz)

    feed(-36000)
    start(station, soundcards)
    calibrate(station, "a")
    station.wait_for("X => Back to the main menu")
    answer(station, "split in 32 segments", "s")
    answer(station, "Nothing to write to disk.", "space")
    answer(station, "split in 32 segments", "minus")
    answer(station, "split in 16 segments", "minus")
    station.wait_for("split in 8 segments")
    for segment in (1, 3, 5, 7):
        retune((segment - 4) * RATE // 8)
        station.wait_for(f"Segment {segment} ok")
    station.keys("u")
    answer(station, "Scale=5.0", "space")

    # The same tone, now through the correction.
    station.wait_for("Segment 7 ok")
    assert float(station.wait_for_match(r"A=(\d\.\d+)")[1]) < 1e-3

    station.keys("s")
    compact = saved(station, "dsp_ssb_iqcorr", 80 + 32 * 8).view(np.complex64)
    # Tone and image phases are added, so the turn that the imbalance gives the tone itself, the angle of
    # 1 + Q_ERROR, stays in the term twice. That is the second-order part which a second run takes out.
    leak = (1 - Q_ERROR) / (1 + Q_ERROR)
    assert np.fft.fft(compact)[24] == pytest.approx(leak, abs=1e-4)
    station.keys("x")
    station.wait_for("ESC=Quit program")


@pytest.mark.sanitized
def test_the_filters_are_calibrated_mended_and_refined(station, soundcards):
    def collect():
        station.wait_until(lambda: re.search(r"Accepted +\d{3}", station.screen().text), "a hundred pulses")

    soundcards.feed("antenna", signals.to_pcm(pulse_train(0.5)))
    start(station, soundcards)
    calibrate(station, "b")
    station.wait_for("X => Back to the main menu")  # as on every calibration screen
    answer(station, f"PRF {RATE / PULSE_PERIOD:.1f} Hz", "Return")
    station.wait_for("X => Back to the main menu. What S has not saved is lost.")
    collect()
    station.keys("u")
    answer(station, "Shape  erfc(x)", "y")
    station.wait_for("Wait until curves are stable")
    collect()
    station.keys("s", "x")
    assert_flat(saved(station, "dsp_ssb_corr", 80 + 512 * 12)[:1024].view(np.complex64))

    calibrate(station, "c")
    answer(station, "C=Continue with current value", "c")
    for curve in ("Antisymmetric power", "Antisymmetric phase", "Symmetric power", "Symmetric phase"):
        answer(station, curve, *["r"] * 36, "9", "a")
    before = (station.folder / "dsp_ssb_corr").read_bytes()
    answer(station, "Update RAM and save to disk", "s")
    station.wait_until(lambda: (station.folder / "dsp_ssb_corr").read_bytes() != before, "the new file")
    assert_flat(saved(station, "dsp_ssb_corr", 80 + 512 * 12)[:1024].view(np.complex64))

    calibrate(station, "d")
    answer(station, "Save modified calibration function", "n")
    station.wait_for("Enter size to save")
    station.type("100\n")
    answer(station, "in 128 points?", "y")
    answer(station, "File size reduced from 6224 to 1616 bytes", "space")
    assert_flat(np.fft.fft(saved(station, "dsp_ssb_corr", 1616)[:256].view(np.complex64)))

    calibrate(station, "a")
    station.wait_for("The amplitudes are already calibrated.")


def test_clipped_pulses_are_refused(station, soundcards):
    pulses = pulse_train(0.5)
    soundcards.feed("antenna", signals.to_pcm(4 * pulses.real + 1j * pulses.imag))
    start(station, soundcards)
    calibrate(station, "b")
    station.wait_for("OVERFLOW")
    answer(station, "PRF 28", "Return")
    station.wait_for("Pulses too strong (above 90%)")


def layout_file(header, *arrays):
    """A correction file from its layout: ten header words, the body and the header again."""
    words = np.array(list(header) + [0] * (10 - len(header)), "<i4").tobytes()
    return words + b"".join(np.asarray(array).tobytes() for array in arrays) + words


def existing_calibration(station):
    """A filter correction of 512 points in time, a pulse three points late, and an I/Q correction."""
    pulse = np.zeros(512, "<c8")
    pulse[3] = 1
    files = {"dsp_ssb_corr": layout_file([9, 512, 3, 4, 0, RATE, 1, 512], pulse, np.ones(512, "<f4")),
             "dsp_ssb_iqcorr": layout_file([8, 4, RATE, 1, 0x3b5f0001], np.full(32, 0.01 - 0.02j, "<c8"))}
    for name, content in files.items():
        (station.folder / name).write_bytes(content)
    return files


def assert_unchanged(station, files):
    for name, content in files.items():
        assert (station.folder / name).read_bytes() == content, name
    assert sorted(path.name for path in station.folder.glob("dsp_*")) == sorted(files)


def test_neither_keys_nor_a_failed_save_touch_the_filter_calibration(station, soundcards):
    files = existing_calibration(station)
    soundcards.feed("antenna", signals.to_pcm(pulse_train(0.5)))
    station.env.update(soundcards.env)
    station.configure({"Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2, "Rx ad speed": RATE,
                       "Rx ad device no": soundcards.input("antenna")})
    station.set_mode_parameters("ssb", RATE, {"First FFT bandwidth (Hz)": 200, "Enable second FFT": 1})
    station.start(prefix=["prlimit", "--fsize=4096", "--"])  # parameter files fit, a full calibration does not
    calibrate(station, "a")
    answer(station, "The amplitudes are already calibrated.", "space")
    calibrate(station, "b")
    answer(station, "PRF", "Return")
    def accepted():
        found = re.search(r"Accepted +(\d+)", station.screen().text)
        return int(found[1]) if found else -1

    station.wait_until(lambda: accepted() > 300, "some pulses")
    station.keys("t", "plus", "minus", "e", "c", "Left", "t", "a")
    station.wait_until(lambda: 0 < accepted() < 300, "pulses through no correction")
    assert_unchanged(station, files)

    station.keys("s")
    station.wait_for("INTERNAL ERROR: 1145")
    station.keys("space")
    assert station.exit_status() == 1145 % 256
    assert_unchanged(station, files)


def test_neither_keys_nor_a_kill_touch_the_iq_calibration(station, soundcards):
    files = existing_calibration(station)
    del files["dsp_ssb_corr"]
    (station.folder / "dsp_ssb_corr").unlink()
    tone = signals.tone(RATE, 1, -30000, 0.3)
    soundcards.feed("antenna", signals.to_pcm(tone.real + 1j * (tone * Q_ERROR).imag))
    start(station, soundcards)
    calibrate(station, "a")
    answer(station, "split in 32 segments", "c")
    answer(station, "split in 32 segments", "s")
    answer(station, "Do you really want to write cleared data", "n")
    answer(station, "split in 32 segments", "plus", "minus", "Left", "t")
    station.wait_for("Segment 6 ok")
    station.keys("u")
    answer(station, "Scale=5.0", "space")
    station.wait_for("Segment 6 ok")
    assert_unchanged(station, files)
    station.process.kill()
    station.process.wait()
    assert_unchanged(station, files)


WEAK_CARRIER = 6000  # Hz above the centre


def through_receiver(band):
    return np.fft.ifft(np.fft.fft(band) * receiver_filter(np.fft.fftfreq(len(band))))


def impulse_noise_band(with_pulses):
    """A weak carrier, 10 dB above the noise in a first-FFT bin, a carrier 60 dB stronger and, if asked for, 100
    impulses a second that raise the noise floor by 20 dB; 16 seconds of it through the imperfect receiver."""
    seconds, noise_rms, weak = 16, 4.2e-3, 4.2e-4
    band = (signals.tone(RATE, seconds, WEAK_CARRIER, weak) + signals.tone(RATE, seconds, 9000, 1000 * weak) +
            signals.noise(RATE, seconds, noise_rms))
    if with_pulses:
        generator = np.random.default_rng(2)
        count = 100 * seconds
        energy = noise_rms**2 * RATE * seconds * (10 ** (20 / 10) - 1) / count
        times = generator.choice(len(band), count, replace=False)
        band[times] += np.sqrt(energy) * np.exp(2j * np.pi * generator.random(count))
    return through_receiver(band)


def test_a_calibration_makes_the_clever_blanker_give_back_a_weak_carrier(station, soundcards):
    """The receiver's filters are calibrated in CW, and its blankers are then tried on impulse noise."""
    station.env.update(soundcards.env)
    station.configure({"Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2, "Rx ad speed": RATE,
                       "Rx ad device no": soundcards.input("antenna"), **speaker_settings(soundcards)})
    station.set_mode_parameters("cw", RATE, {
        "First FFT bandwidth (Hz)": 200, "Enable second FFT": 1, "First FFT amplitude": 200,
        "First mixer bandwidth reduction in powers of 2": 2, "Output delay margin (ms)": 300})
    soundcards.feed("antenna", signals.to_pcm(pulse_train(0.5)))
    station.start()
    station.keys("b")
    station.wait_for_receiver()
    station.keys("x")
    answer(station, "C = Calibrate", "c")
    answer(station, "Calibration routines", "b")
    answer(station, "PRF", "Return")
    for keys in (("u",), ("s", "x")):
        station.wait_until(lambda: re.search(r"Accepted +\d{3}", station.screen().text), "a hundred pulses")
        station.keys(*keys)
        if keys == ("u",):
            answer(station, "Shape  erfc(x)", "y")
            station.wait_for("Wait until curves are stable")
    station.wait_for("ESC=Quit program")

    radio = Radio(station, soundcards)
    radio.rate, radio.speaker = RATE, soundcards.listen("speaker")

    def signal_to_noise():
        sounds = [radio.hear(lambda sound: sound.is_tone(555, 0), seconds=2) for _ in range(7)]
        return test_blanker.signal_to_noise(sounds[1:])

    def press(button, letter):
        station.click(button[0] + 4, button[1] + 4)
        station.wait_until(lambda: button in station.screen().find_all(letter), f"{letter} in its button")

    soundcards.feed("antenna", signals.to_pcm(impulse_noise_band(False)))
    # The blankers are judged with the AGC at work on what they leave, as at the gain of the other modes; CW's own
    # low gain keeps the band noise under the AGC, and would let every pulse the blankers miss through whole.
    par_files.edit(station.folder / "par_cw_bg", {"Output gain": 100.0})
    station.keys("b")
    station.wait_for_receiver()
    radio.tune(WEAK_CARRIER)
    assert "FILTERS NOT CALIBRATED" not in station.screen()
    reference = signal_to_noise()

    # The mode ran before its calibration, so it starts with the clever blanker off. Here only that one acts.
    soundcards.feed("antenna", signals.to_pcm(impulse_noise_band(True)))
    dumb, clever = (5, 485), (21, 485)
    press(clever, "A")
    press(dumb, "M")
    press(dumb, "-")
    cleaned = signal_to_noise()
    press(clever, "M")
    press(clever, "-")
    spoilt = signal_to_noise()
    print(f"weak carrier S/N {reference:.1f} dB without pulses, {cleaned:.1f} dB with the clever blanker alone, "
          f"{spoilt:.1f} dB without blankers")
    assert spoilt < reference - 10, "the pulses must matter"
    assert cleaned > reference - 3
