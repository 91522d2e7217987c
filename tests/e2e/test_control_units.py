"""Converter units beside a sound card: the alignment mode of the QMK units, without their port and through a
USB2LPT adapter whose stand-in answers for every unit."""
import numpy as np
import pytest

import par_files
import signals
from soundcards import soundcards  # noqa: F401 (a fixture)
from station import BUILD
from test_sound_cards import RATE, live_receiver, start

EXPERT = {"Operator skil": 3}
CORRECTIONS = ["RXQA", *[f"RXQB[{i}]" for i in range(4)], *[f"RXQC[{i}]" for i in range(5)],
               *[f"RXQD[{i}]" for i in range(4)], *[f"RXqe[{i}]" for i in range(5)]]


def qmk_parameters(port):
    keys = CORRECTIONS + [key.replace("RX", "TX") for key in CORRECTIONS]
    return {"Parport": port, "Parport pin": 10, "Libusb version": -1, **{key: 0 for key in keys}}


def test_the_alignment_mode_runs_without_the_port_and_asks_for_calibration(station, soundcards):
    soundcards.feed("antenna", [[1000, -1000], [-1000, 1000]] * RATE)
    # A port address that no parallel port of this machine has.
    par_files.write(station.folder / "par_qmk", qmk_parameters(888))
    station.set_mode_parameters("tune", RATE)
    start(station, soundcards, live_receiver(soundcards, False, {**EXPERT, "Rx soundcard radio": 2, "Rx input mode": 7, "Rx rf channels": 2, "Rx ad channels": 4}))
    station.wait_for("ANALOG HARDWARE TUNE")
    station.keys(par_files.mode_letter("tune").lower())
    # Aligning needs a calibrated receiver; without the unit's port the receiver goes on all the same.
    station.wait_for("Calibrate the RXQA")
    station.screen().save(station.folder.parent / "tune.png")
    station.keys("space")
    station.wait_for("C = Calibrate")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_the_port_test_without_a_port_says_why_and_goes_back(station):
    par_files.write(station.folder / "par_qmk", qmk_parameters(888))  # no port of this machine
    station.configure({**EXPERT, "Rx soundcard radio": 2})
    station.start()
    station.keys("z")
    station.wait_for("The parallel port is not ready, so it cannot be tested.")
    station.wait_for("modprobe ppdev")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def calibration_files(station):
    """Filter and I/Q corrections for two I/Q channels at the rate, as for a receiver whose response is flat:
    no change but for a small image leak. Each file is ten header words, its body and the header again."""
    def framed(header, *arrays):
        words = np.array(list(header) + [0] * (10 - len(header)), "<i4").tobytes()
        return words + b"".join(np.asarray(array).tobytes() for array in arrays) + words

    points = 512
    impulse = np.zeros((points, 2), "<c8")
    impulse[0] = 1  # both channels
    desired = np.ones(points, "<f4")  # falls to 0 at both ends when brought to the size of the transforms
    files = {"dsp_tune_corr": framed([9, points, 9, 6, 0, RATE, 2, points], impulse, desired),
             "dsp_tune_iqcorr": framed([8, 4, RATE, 2, 0x3b5f0001], np.full(64, 0.001, "<c8"))}
    for name, content in files.items():
        (station.folder / name).write_bytes(content)


def clocked_bits(station):
    """The bits clocked into the units, read from the adapter's control register: the clock line goes low
    with the data line set, and the data line is low for a 1."""
    path = station.folder / "hardware.log"
    lines = path.read_text().splitlines() if path.exists() else []
    controls = [int(words[3]) for words in map(str.split, lines) if words[1:3] == ["register", "2"]]
    return [int(not value & 0x08) for value in controls if value & 0x01]


def boxes(station, colour):
    """The rows of the top edges of the plotted points of one polarization, left to right."""
    pixels = station.screen().pixels
    ink = np.all(pixels == colour, axis=2)
    columns = np.nonzero(ink.any(axis=0))[0]
    starts = columns[np.diff(columns, prepend=-2) > 1]
    return np.array([np.nonzero(ink[:, x])[0][0] for x in starts])


LIGHT_GREEN, LIGHT_MAGENTA = (84, 252, 84), (252, 84, 252)
STEPS = 4  # of a sweep of RXQB


def tune_station(station, soundcards, rms):
    for card, seed in (("antenna", 1), ("antenna2", 2)):
        soundcards.feed(card, signals.to_pcm(signals.noise(RATE, 2, rms, seed)))
    (station.libraries / "libusb-1.0.so.0").symlink_to(BUILD / "fakes/control_hardware.so")
    par_files.write(station.folder / "par_qmk", {**qmk_parameters(16), "Libusb version": 1})
    calibration_files(station)
    station.set_mode_parameters("tune", RATE)
    two_cards = soundcards.input("antenna") + 256 * (soundcards.input("antenna2") + 1)
    start(station, soundcards, live_receiver(soundcards, False, {
        **EXPERT, "Rx soundcard radio": 2, "Rx input mode": 6, "Rx rf channels": 2, "Rx ad channels": 4,
        "Rx ad device no": two_cards}))
    station.wait_for("ANALOG HARDWARE TUNE")
    station.keys(par_files.mode_letter("tune").lower())
    station.wait_for("Select unit")
    for choice in ("A=RXQB", "B=RXQC", "C=RXQD", "D=RXQE", "X=Exit (calibrate)"):
        assert choice in station.screen()


def plot_after_a_sweep(station):
    """Both polarizations' points, once a whole sweep has been measured from now on."""
    ones = sum(clocked_bits(station))
    station.wait_until(lambda: sum(clocked_bits(station)) >= ones + 2, "a whole sweep")
    return boxes(station, LIGHT_GREEN), boxes(station, LIGHT_MAGENTA)


def mean_plot(station, sweeps=4):
    """The points of each polarization averaged over several sweeps: a sweep measures noise, and at 100
    pixels a dB a single one wanders by a few tenths of a dB."""
    plots = [plot_after_a_sweep(station) for _ in range(sweeps)]
    return tuple(np.mean([plot[polarization] for plot in plots], axis=0) for polarization in (0, 1))


def test_a_unit_is_aligned_channel_by_channel_on_a_level_plot(station, soundcards):
    tune_station(station, soundcards, 0.002)
    station.keys("a")
    station.wait_for("Connect pulse generator to RXQB")
    station.keys(*["minus"] * 15)  # the generator is strong: the plot goes 15 dB lower
    station.wait_for("52.0 dB")
    green, magenta = mean_plot(station)
    station.screen().save(station.folder.parent / "tune_plot.png")
    assert len(green) == len(magenta) == 14  # overlapping parts of four channels
    assert all(30 < row < station.size[1] - 9 for row in [*green, *magenta])

    # 2 dB more on the first polarization lifts its points by 200 pixels and leaves the others.
    soundcards.feed("antenna", signals.to_pcm(signals.noise(RATE, 2, 0.002 * 10 ** 0.1, 1)))
    plot_after_a_sweep(station)  # while the card's buffers still hold the old level
    plot_after_a_sweep(station)
    louder, same = mean_plot(station)
    print("2 dB:", np.median(green - louder), np.median(magenta - same), "pixels")
    assert np.median(green - louder) == pytest.approx(200, abs=30)
    assert np.median(magenta - same) == pytest.approx(0, abs=30)

    station.keys("plus")
    station.wait_for("51.0 dB")
    lifted, _ = mean_plot(station)
    print("1 dB:", np.median(louder - lifted), "pixels")
    assert np.median(louder - lifted) == pytest.approx(100, abs=30)

    # Three zeros clear the register, then a single 1 walks through its four places; the PTT never keys.
    bits = clocked_bits(station)
    assert bits[:STEPS - 1] == [0] * (STEPS - 1)
    sweeps = (len(bits) - STEPS + 1) // STEPS
    assert sweeps >= 5 and bits[STEPS - 1:][:sweeps * STEPS] == [1, 0, 0, 0] * sweeps
    assert "No response from parallel port" not in station.screen()
    assert "ptt 1" not in (station.folder / "hardware.log").read_text()
    station.keys("x")
    station.wait_for("C = Calibrate")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_a_unit_whose_feeders_do_not_answer_is_named(station, soundcards):
    tune_station(station, soundcards, 0.002)
    (station.folder / "unplugged").touch()
    station.keys("b")  # RXQC is reached through RXQB
    station.wait_for("No response from RXQB")
    station.wait_for("Press X")
    station.keys("x")
    station.wait_for("C = Calibrate")
