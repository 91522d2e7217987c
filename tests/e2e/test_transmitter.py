"""The transmitter on virtual sound cards, with an Si570 board's PTT line as the stand-in that logs each change
on the monotonic clock. However the operator leaves a keyed run, the station receives within a second."""
import os
import re
import signal
import time
import wave

import numpy as np
import pytest

import par_files
from soundcards import soundcards  # noqa: F401 (a fixture)
from screen import CELLS
from raw_files import is_stretch_of
from station import BUILD
from test_sound_cards import RATE, live_receiver, start

EXPERT = {"Operator skil": 3}
TX_RATE = 48000
RADIO_SI570 = 3
CWPROC = {
    "Rise time": 5000, "Hand key": 1, "Tone key": 0, "ASCII input": 0, "Radar interval": 250, "Radar pulse": 10,
    "Delay margin": 15, "Carrier freq": 1500, "Sidetone ampl": 250, "Sidetone freq": 500,
    **{f"{mode} mute {edge}": value for mode in ("wcw", "ncw", "ms", "qrss", "radar")
       for edge, value in (("on", 5), ("off", 120))},
    "Check": 3600251,
}
SSBPROC = {
    "Lowest freq": 200, "Highest freq": 2600, "Slope": 6, "Bass": -8, "Treble": 0, "Mic gain": 5,
    "Mic AGC time": 100, "Mic F threshold": 15, "Mic T threshold": 0, "RF1 gain": 6, "ALC time": 25,
    "Block time": 10, "Delay margin": 10, "Freq shift": 0, "Check": 5300125,
}
SI570 = {
    "Libusb version": 1, "SI570 RX firmware": 1, "RX USB index": 0, "Min RX freq": 1800, "Max RX freq": 29700,
    "RX LO multiplier": 4000, "RX LO freq offset": 0, "RX passband direction": 1, "RX freq adjust ppm": 0,
    **{f"RX serial id {i}": 0 for i in range(1, 5)},
    "SI570 TX firmware": 1, "TX USB index": 0, "Min TX freq": 1800, "Max TX freq": 29700,
    "TX LO multiplier": 4000, "TX LO freq offset": 0, "TX passband direction": 1, "TX freq adjust ppm": 0,
    **{f"TX serial id {i}": 0 for i in range(1, 5)},
}


def ptt_log(station):
    """(monotonic time, state) for each change of the PTT line."""
    path = station.folder / "hardware.log"
    lines = path.read_text().splitlines() if path.exists() else []
    return [(float(line.split()[0]), int(line.split()[2])) for line in lines if line.split()[1] == "ptt"]


def tx_switch(station, text):
    """Clicks the TX window's output switch, which shows `text`. The window lies at the lower right."""
    width, height = CELLS[station.font_scale]

    def switch():
        places = [(x, y) for x, y in station.screen().find_all(text) if x >= station.size[0] - 22 * width]
        return places[-1] if places else None

    x, y = station.wait_until(switch, f"the switch at {text}")
    station.click(x + len(text) * width // 2, y + height // 2 - 1)


def transmitting_station(station, cards, mode, ptt, rise_us=CWPROC["Rise time"], mic_rate=TX_RATE):
    """Starts the station with an Si570 board and a transmitter on the cards. In SSB the microphone speaks a
    steady tone. The PTT is the board's line, or a pilot tone that keys the station's own switch; it then
    sounds 50 dB below full scale."""
    cards.feed("antenna", np.zeros((RATE // 10, 2)))
    speech = 8000 * np.sin(2 * np.pi * 800 * np.arange(TX_RATE // 10) / TX_RATE)
    cards.feed("microphone", speech if mode == "ssb" else np.zeros(TX_RATE // 10))
    (station.libraries / "libusb-1.0.so.0").symlink_to(BUILD / "fakes/control_hardware.so")
    par_files.write(station.folder / "par_si570", SI570)
    par_files.write(station.folder / "par_cwproc00", {**CWPROC, "Rise time": rise_us})
    par_files.write(station.folder / "par_ssbproc00", SSBPROC)
    transmitter = {
        **EXPERT, "Tx enable": 1, "Tx da device no": cards.output("transmitter"),
        "Tx ad device no": cards.input("microphone"), "Tx da speed": TX_RATE, "Tx ad speed": mic_rate,
        "Tx da channels": 2, "Tx ad channels": 1, "Tx da bytes": 2, "Tx ad bytes": 2,
        "Tx soundcard radio": RADIO_SI570, "Transceiver mode": 1, "PTT control": int(ptt == "pilot"),
        "Tx pilot tone dB": 50 if ptt == "pilot" else 130, "Tx pilot microsec.": 2000 if ptt == "pilot" else 0,
    }
    station.set_mode_parameters(mode, RATE)
    start(station, cards, live_receiver(cards, False, transmitter))


def key(station, cards, ptt):
    """Keys the hand key, and returns the transmitter's card once the station sends."""
    air = cards.listen("transmitter")
    (station.folder / "key_down").touch()
    air.take_when(4800, lambda sound: np.abs(sound).max() > 1000)
    if ptt == "board":
        station.wait_until(lambda: ptt_log(station) and ptt_log(station)[-1][1] == 1, "the PTT")
    else:  # a tone at half the rate
        assert pilot_level(air.take(4800)) > 50
    return air


def pilot_level(sound, stretch=480):
    """The mean amplitude of the tone at half the rate, found in each 10 ms against its own phase: a card that
    has run dry for a moment goes on a frame out of step, and a relay hears the tone's strength, not its phase."""
    stretches = sound[: len(sound) // stretch * stretch, 0].reshape(-1, stretch)
    return np.mean(np.abs(np.mean(stretches * (-1.0) ** np.arange(stretch), axis=1)))


def keyed_station(station, cards, mode, ptt, **settings):
    """CW keyed by hand, or SSB speaking, in the receive mode with the TX window's output On."""
    transmitting_station(station, cards, mode, ptt, **settings)
    station.keys(par_files.mode_letter(mode).lower())
    station.wait_for_receiver()
    tx_switch(station, "Off")
    station.wait_until(lambda: any(x >= station.size[0] - 22 * CELLS[station.font_scale][0]
                                   for x, _ in station.screen().find_all("On")), "the output on")
    return key(station, cards, ptt)


def keyed_setup_screen(station, cards, mode, ptt):
    """The CW or the speech processor's set-up screen, keyed with F3's output on."""
    transmitting_station(station, cards, mode, ptt)
    station.keys("v")
    station.wait_for("D=CW setup.")
    station.keys("d" if mode == "cw" else "c")
    station.wait_for("F3 to toggle output")
    station.keys("F3")
    return key(station, cards, ptt)


def open_mute_field(station):
    """Makes the processor file unwritable, and opens the TX window's field for a new mute time, which is to
    be saved in it. Return then ends the run with a fatal error."""
    for name in ("par_cwproc00", "par_ssbproc00"):
        os.remove(station.folder / name)
        os.mkdir(station.folder / name)
    x, y = station.wait_until(lambda: [place for place in station.screen().find_all("dwn")
                                       if place[0] >= station.size[0] - 22 * CELLS[station.font_scale][0]],
                              "the mute time")[-1]
    width, height = CELLS[station.font_scale]
    station.click(x + 5 * width, y + height // 2 - 1)
    station.wait_until(lambda: not re.search(r"dwn \d", station.screen().text), "the field to open")
    station.type("7")


SAVE_FAILED = 381164


@pytest.mark.parametrize("where", ["run", "set-up"])
def test_a_microphone_too_slow_for_tone_keying_is_refused_with_the_cure(station, soundcards, where):
    transmitting_station(station, soundcards, "cw", "board", mic_rate=11025)
    if where == "run":
        station.keys(par_files.mode_letter("cw").lower())
    else:
        station.keys("v")
        station.wait_for("D=CW setup.")
        station.keys("d")
    station.wait_for("CW keying needs a microphone speed above 15300 Hz.")
    station.keys("space")
    station.wait_for("ESC=Quit program" if where == "run" else "D=CW setup.")
    assert not ptt_log(station) or ptt_log(station)[-1][1] == 0


LEAVE = {
    "x": lambda station, cards: station.keys("x"),
    "escape": lambda station, cards: station.keys("Escape"),
    "sigterm": lambda station, cards: station.process.send_signal(signal.SIGTERM),
    "off": lambda station, cards: tx_switch(station, "On"),
    "stalled": lambda station, cards: cards.freeze(),  # the microphone with all the other cards
    "fatal": lambda station, cards: station.keys("Return"),  # after open_mute_field
}


def assert_released_and_silent(station, cards, air, ptt, how, left):
    if ptt == "board":
        station.wait_until(lambda: ptt_log(station)[-1][1] == 0, "the release")
        released = ptt_log(station)[-1][0]
        assert released - left < 1, f"released after {released - left:.3f} s"
    else:  # the pilot's PTT never touches the board
        assert all(state == 0 for _, state in ptt_log(station))
    if how == "stalled":  # nothing more to send when the cards come back
        (station.folder / "key_down").unlink(missing_ok=True)
        microphone = cards.listen("microphone")
        cards.feed("microphone", np.zeros(TX_RATE // 10))
        cards.thaw()
        # The frozen server still plays the speech that the old feeder had queued; the station may send that.
        microphone.take_when(4800, lambda sound: not sound.any())
        air.skip_to_now()
        left = time.monotonic()
    # What the card plays from a second on.
    air.take(int(TX_RATE * max(0.0, left + 1 - time.monotonic())) + 1)
    assert np.abs(air.take(TX_RATE // 2)).max() == 0  # nor the pilot


@pytest.mark.parametrize("how", LEAVE)
@pytest.mark.parametrize("mode", ["cw", "cw-tail", "ssb"])
@pytest.mark.parametrize("ptt", ["board", "pilot"])
def test_a_keyed_station_receives_within_a_second_however_the_run_ends(station, soundcards, ptt, mode, how):
    """In the CW tail the key is up, but the carrier is still fading out: with 100 ms edges, longer than any
    of the ways to leave takes to arrive."""
    tail = mode == "cw-tail"
    air = keyed_station(station, soundcards, mode.removesuffix("-tail"), ptt, **({"rise_us": 100000} if tail else {}))
    if how == "fatal":
        open_mute_field(station)
    if tail:
        os.remove(station.folder / "key_down")
    if ptt == "board":
        assert ptt_log(station)[-1][1] == 1, "no longer keyed"
    left = time.monotonic()
    LEAVE[how](station, soundcards)
    assert_released_and_silent(station, soundcards, air, ptt, how, left)
    if how == "fatal":
        station.wait_for(f"INTERNAL ERROR: {SAVE_FAILED}")
        station.keys("space")
        assert station.exit_status() == SAVE_FAILED % 256
    elif how in ("escape", "sigterm"):
        assert station.exit_status() == 0
    else:
        station.keys("Escape") if how == "x" else station.keys("x", "Escape")
        assert station.exit_status() == 0


SETUP_LEAVE = {**{how: LEAVE[how] for how in ("x", "escape", "sigterm", "stalled")},
               "off": lambda station, cards: station.keys("F3")}


@pytest.mark.parametrize("how", SETUP_LEAVE)
@pytest.mark.parametrize("mode", ["cw", "ssb"])
@pytest.mark.parametrize("ptt", ["board", "pilot"])
def test_a_keyed_set_up_screen_receives_within_a_second_however_it_is_left(station, soundcards, ptt, mode, how):
    air = keyed_setup_screen(station, soundcards, mode, ptt)
    left = time.monotonic()
    SETUP_LEAVE[how](station, soundcards)
    assert_released_and_silent(station, soundcards, air, ptt, how, left)
    if how not in ("escape", "sigterm"):
        station.process.send_signal(signal.SIGTERM)
    assert station.exit_status() == 0


@pytest.mark.parametrize("mode", ["cw", "ssb"])
def test_a_set_up_screen_saves_under_the_number_it_shows(station, soundcards, mode):
    transmitting_station(station, soundcards, mode, "board")
    first = (station.folder / f"par_{mode}proc00").read_bytes()
    station.keys("v")
    station.wait_for("D=CW setup.")
    station.keys("d" if mode == "cw" else "c")
    station.wait_for(f"Press 'S' to save par_{mode}proc00")
    if mode == "cw":  # the delay line keeps off the title
        station.wait_for(" tot ")
        assert "Setup for CW keying." in station.screen()
    station.keys("plus")
    station.wait_for(f"Press 'S' to save par_{mode}proc01")
    station.keys("s")
    station.wait_for(f"Parameters saved to par_{mode}proc01")
    assert (station.folder / f"par_{mode}proc00").read_bytes() == first
    assert (station.folder / f"par_{mode}proc01").exists()
    station.quit()


def test_a_sent_file_comes_out_sample_for_sample_over_and_over_until_a_key(station, soundcards):
    """Without PTT switching; the pilot at 130 dB stays below a 16-bit step."""
    transmitting_station(station, soundcards, "cw", "board")
    count = np.arange(4801)  # frames that all differ, and not a whole number of blocks
    frames = np.column_stack([count * 13 % 30001 - 15000, 15000 - count * 7 % 30001]).astype("<i2")
    with wave.open(str(station.folder / "sent.wav"), "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(TX_RATE)
        file.writeframes(frames.tobytes())
    station.keys("v")
    station.wait_for("F=Send disk file")
    station.keys("f")
    station.wait_for("Specify file name")
    air = soundcards.listen("transmitter")
    station.type("sent.wav\n")
    station.wait_for("Sending the file")
    air.take_when(4800, lambda sound: np.abs(sound).max() > 1000)
    # Each round ends with the rest of its last block of 64 frames silent.
    round_ = np.concatenate([frames, np.zeros((-len(frames) % 64, 2), "<i2")])
    assert is_stretch_of(air.take(3 * len(round_)), np.concatenate([round_] * 5))

    air.skip_to_now()
    station.keys("space")
    after = np.abs(air.take(TX_RATE)).max(axis=1)
    played_on = np.flatnonzero(after)[-1] / TX_RATE if after.any() else 0  # the queue, which this card takes whole
    assert np.abs(air.take(TX_RATE // 2)).max() == 0, f"played on for {played_on:.3f} s and more"
    station.wait_for("OKOKOKOK")
    station.quit()


def test_the_tx_menu_sends_to_the_missing_cards_and_back_and_keeps_tx_off_without_them(station, soundcards):
    start(station, soundcards, live_receiver(soundcards, False, {"Operator skil": 3}))
    station.keys("v")
    station.wait_for("B=Hardware setup for Tx.")
    station.type("d")
    station.wait_for("The TX sound cards are not set up yet.")
    station.keys("space")
    station.wait_for("X = Back to the TX menu.")
    station.type("x")
    station.wait_for("B=Hardware setup for Tx.")
    station.type("ey")
    station.wait_for("Tx stays disabled")
    station.keys("space")
    station.wait_for("Tx disabled")
