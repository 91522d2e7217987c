"""Two polarizations, the phasing window, and the road from the call lists to the EME window."""
import re
import time as _time

import numpy as np
import pytest

import signals
from raw_files import IQ, TWO_CHANNELS, Raw

RATE = 48000
CARRIER_X = 560  # 1500 Hz above the centre

OWN_INFO = "Auto init [1]\nUTC correction [0]\nLatitude (+ for N) [59.020832]\nLongitude (+ for E) [18.041666]\n"


def play_polarized(station, first, second, setup_keys=""):
    """A carrier with these factors in the two channels. The first run asks for the antennas."""
    carrier = signals.tone(RATE, 6, 1500, 0.01)
    channels = (factor * carrier + signals.noise(RATE, 6, 1e-4, seed) for seed, factor in enumerate((first, second)))
    recording = Raw(RATE, signals.to_pcm(*channels), mode=IQ | TWO_CHANNELS, rf_channels=2)
    station.list_recording(recording.write(station.folder / "band.raw"), rate=RATE)
    station.start()
    station.keys("1")
    station.wait_for("INIT POLARISATION PARAMETERS FOR TWO CHANNEL RADIO")
    station.type(setup_keys + "s")
    station.wait_for_receiver()


@pytest.mark.sanitized
def test_the_receiver_adapts_to_a_linear_polarization(station):
    play_polarized(station, np.cos(np.radians(120)), np.sin(np.radians(120)), setup_keys="f2\n")
    station.click(CARRIER_X, 100)
    pg = station.parameters("rec_pg")

    def angle_is_right():
        inside = [text for x, y, text in station.screen().lines
                  if pg["xleft"] < x < pg["xright"] and pg["ytop"] < y < pg["ybottom"]]
        return any(re.match(r"1(19|20)\b", text) for text in inside)

    station.wait_until(angle_is_right, "an angle of 120 degrees")


def test_the_adaptation_follows_a_turning_polarization_and_keeps_the_level(station):
    """The plane turns between 65 and 165 degrees and back in 40 s, never through the equal channels of 45."""
    seconds, middle, swing = 40, 115, 50
    time = np.arange(RATE * seconds) / RATE
    angle = np.radians(middle + swing * np.sin(2 * np.pi * time / seconds))
    carrier = signals.tone(RATE, seconds, 1500, 0.01)
    channels = (part * carrier + signals.noise(RATE, seconds, 1e-4, seed)
                for seed, part in enumerate((np.cos(angle), np.sin(angle))))
    recording = Raw(RATE, signals.to_pcm(*channels), mode=IQ | TWO_CHANNELS, rf_channels=2)
    station.list_recording(recording.write(station.folder / "band.raw"), rate=RATE)
    station.start()
    station.keys("1")
    station.wait_for("INIT POLARISATION PARAMETERS FOR TWO CHANNEL RADIO")
    station.type("f2\ns")
    station.wait_for_receiver()
    station.click(CARRIER_X, 100)
    pg = station.parameters("rec_pg")
    station.keys("w")
    station.wait_for("=>")
    station.type("audio\n")
    audio = station.recordings / "audio.wav"
    station.wait_until(audio.exists)

    def shown_angle():
        for x, y, text in station.screen().lines:
            if pg["xleft"] < x < pg["xright"] and pg["ytop"] < y < pg["ybottom"] and text.isdigit():
                return int(text)
        return None

    station.wait_until(lambda: shown_angle() not in (None, 0), "an angle")
    start = _time.monotonic()
    readings = []
    while (now := _time.monotonic() - start) < 1.5 * seconds:
        if (shown := shown_angle()) is not None:
            readings.append((now, shown))
        _time.sleep(0.5)
    moments, shown = np.array([reading for reading in readings if reading[0] > 5]).T  # once it has caught up
    # The recording's time on the screen is not known: take the phase that fits best.
    errors = [np.abs(shown - middle - swing * np.sin(2 * np.pi * (moments - lag) / seconds)).max()
              for lag in np.arange(0, seconds, 0.1)]
    print(f"the angle read-out is within {min(errors):.1f} degrees of the turning plane")
    print("seconds and angles read:", " ".join(f"{moment:.1f}:{angle}" for moment, angle in readings))
    assert min(errors) <= 10

    station.wait_until(lambda: audio.stat().st_size > 44 + (seconds + 3) * 2 * RATE, "a turn of audio")
    data = np.frombuffer(audio.read_bytes()[44:], "<i2").astype(float)
    blocks = data[:len(data) // RATE * RATE].reshape(-1, RATE)[3:]  # seconds of mono sound, after the tuning
    level = 10 * np.log10((blocks ** 2).mean(axis=1))
    print(f"the audio level changes by {np.ptp(level):.2f} dB over {len(level)} s")
    assert len(level) >= seconds and np.ptp(level) <= 1


def test_phasing_can_be_typed_flipped_and_stored(station):
    play_polarized(station, 1, 1, setup_keys="dh")
    station.wait_for(" [dB]  -50.0")
    xg = station.parameters("rec_xg")
    left, top = xg["xleft"], xg["ytop"]
    for y, before, text, after in ((30, " [dB] -50.0", "6", " [dB] +6.0"), (51, "[deg] +0.0", "60", "[deg] +60.0")):
        count = len(station.screen().find_all(before))
        station.click(left + 280, top + y)
        station.wait_until(lambda: len(station.screen().find_all(before)) < count, "a field")
        station.type(text + "\n")
        station.wait_for(after)
    station.click(left + 264, top + 11)
    station.wait_for(" [dB]  +6.0")
    station.click(left + 76, top + 11)
    station.wait_for(" [dB]  -6.0")
    station.wait_for("[deg] -120.0")
    station.click(left + 174, xg["ybottom"] - 9)
    station.wait_until(lambda: station.parameters("rec_xg")["M2 phase"] == -120, "the memory")


def save_position(station, locator):
    station.keys("m")
    station.wait_for("(9 to save and exit)")
    station.keys("4")
    station.wait_for("Enter new value for Locator")
    station.type(locator + "\n")
    station.wait_for("Locator: " + locator[:2].upper() + locator[2:])
    station.keys("9")


def test_a_call_from_the_lists_is_found_and_placed(station):
    (station.eme / "call3.txt").write_bytes(b"QX1AB,FN20ll,x\r\nQX1CD,JO65,x\r\n")
    (station.eme / "ALLCALLS.DTA").write_bytes(b"QX2NOPOS\r\n")
    station.list_recording(signals.write_wav(station.folder / "band.wav", RATE, signals.noise(RATE, 4)))
    (station.folder / "adwav").write_text("band.wav\n")  # with a parameter file of its own it would have no moon
    station.set_mode_parameters("ssb", RATE)
    station.start()
    save_position(station, "jo99aa")
    station.wait_for("ESC=Quit program")
    assert (station.eme / "own_info").read_text() == OWN_INFO.replace("[1]", "[0]")

    station.type("2dnyn0\n0\n")
    station.wait_for_receiver()
    eg = station.parameters("par_ssb_eg")
    station.click(eg["xleft"] + 7, eg["ybottom"] - 8)
    station.wait_for_match(r"az=\d+\.\d el=-?\d+\.\d")
    eg = station.parameters("par_ssb_eg")

    def search(pattern):
        x, y = eg["xleft"] + 26, eg["ytop"] + 50
        station.click(x, y)
        station.wait_until(lambda: (station.screen().pixels[y, x] == 252).all(), "the cursor")
        station.type(pattern + "\n")

    search("qx1*")
    station.wait_for("QX1AB QX1CD")
    search("*1a?")
    for text in ("FN20ll", "295", "6402", "Tx pol"):
        station.wait_for(text)
    search("qx2*")
    station.wait_for("QX2NOPOS")
    station.wait_for_absence("Tx pol")


def test_a_damaged_list_costs_neither_the_database_nor_the_position(station):
    (station.eme / "own_info").write_text(OWN_INFO.replace("[59.", "[95."))
    (station.eme / "nivora_dxdata").write_text("0\n0\n")
    (station.eme / "CALL3.TXT").write_text("QX1AB,JO65aaaa,x\n")
    station.start(first_text="Data error in file")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    save_position(station, "jo99aa")
    station.wait_for("field too long")
    station.wait_for("A line of CALL3.TXT has a call of more than 11 characters")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    assert (station.eme / "nivora_dxdata").read_text() == "0\n0\n"
    assert "[59.020832]" in (station.eme / "own_info").read_text()

    # Without any database the receive modes still open, with no calls to look up.
    (station.eme / "nivora_dxdata").unlink()
    station.list_recording(signals.write_wav(station.folder / "band.wav", RATE, signals.noise(RATE, 4)))
    (station.folder / "adwav").write_text("band.wav\n")
    station.set_mode_parameters("ssb", RATE)
    station.type("2dnyn0\n0\n")
    station.wait_for_receiver()
    assert not (station.eme / "nivora_dxdata").exists()


def test_a_position_file_that_cannot_be_read_is_named_and_not_taken_for_a_missing_one(station):
    (station.eme / "own_info").mkdir()
    station.start(first_text="Could not read file")
    assert "Is a directory" in station.screen()
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0
    assert (station.eme / "own_info").is_dir()


def test_a_damaged_database_is_named_and_the_receive_modes_run_without_it(station):
    (station.eme / "own_info").write_text(OWN_INFO)
    (station.eme / "nivora_dxdata").write_text("10001\n")  # more calls than a database holds
    station.list_recording(signals.write_wav(station.folder / "band.wav", RATE, signals.noise(RATE, 4)))
    (station.folder / "adwav").write_text("band.wav\n")  # without a file of its own, which would hide the moon
    station.set_mode_parameters("ssb", RATE)
    station.start()
    station.type("2dnyn0\n0\n")
    station.wait_for_receiver()
    station.wait_for("nivora_dxdata in the EME folder is damaged: no calls known.")
    station.keys("x")
    station.wait_for("X = Back to the main menu")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    assert (station.eme / "nivora_dxdata").read_text() == "10001\n"


def test_saving_without_any_list_keeps_the_database(station):
    database = "1\nQX1AB         59.02 -18.04\n1\n"
    (station.eme / "nivora_dxdata").write_text(database)
    station.start()
    save_position(station, "jo99aa")
    station.wait_for("No call list (allcalls.dta, eme.dta, dir.skd or CALL3.TXT) is in the EME folder.")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    assert (station.eme / "nivora_dxdata").read_text() == database
    assert "[59.020832]" in (station.eme / "own_info").read_text()
