"""Converter units beside a sound card: the alignment mode of the QMK units, on a machine without their port."""
import par_files
from soundcards import soundcards  # noqa: F401 (a fixture)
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
