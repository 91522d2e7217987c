"""Sound cards: choosing them, what goes through them, and what happens when they fail."""
import re

import numpy as np
import pytest

import signals
from screen import CELLS
from raw_files import is_stretch_of, record
from soundcards import iq_tone, soundcards  # noqa: F401 (a fixture)
from station import BUILD

RATE = 96000
EXPERT = {"Operator skil": 3}
LIBRARY_CHOICE = 5 << 5  # libportaudio
PORTAUDIO_FOR_RX = 0x2 | 0x4 | LIBRARY_CHOICE
BOTH_WAYS = pytest.mark.parametrize("portaudio", [False, True], ids=["alsa", "portaudio"])


def live_receiver(cards, portaudio, changes=None):
    number = cards.portaudio if portaudio else cards.input
    return {
        "Native ALSA": PORTAUDIO_FOR_RX if portaudio else 0, "Rx ad device no": number("antenna"),
        "Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2, "Rx ad speed": RATE, "Rx ad latency": 20,
        "Rx da device no": number("speaker"), "Rx min da speed": 8000, "Rx max da speed": 96000, "Rx da latency": 20,
        "Rx min da bytes": 1, "Rx max da bytes": 2, "Rx min da channels": 1, "Rx max da channels": 2,
        **(changes or {}),
    }


def start(station, cards, settings):
    station.env.update(cards.env)
    station.configure(settings)
    station.set_mode_parameters("ssb", RATE)
    station.set_mode_parameters("test", RATE)
    station.start()


def answer(station, *dialogue):
    """Pairs of a text to wait for and what to type then."""
    for question, reply in dialogue:
        station.wait_for(question)
        station.type(str(reply))


def saved_settings(station):
    answer(station, ("ESC=Quit program", "w"))
    station.wait_for("saved")
    return station.parameters("par_userint")


def test_wave_devices_are_chosen_by_name_and_saved(station, soundcards):
    start(station, soundcards, EXPERT)
    antenna, speaker = soundcards.input("antenna"), soundcards.output("speaker")
    station.keys("u")
    answer(
        station, ("DISABLED (Input from hard disk only)", "a"), ("SELECT HARDWARE FOR RX", "a"),
        ("Use Portaudio for rx input?", "n"), (f"{antenna}  Virtual antenna", f"{antenna}\n"),
        ("Do you need more channels", "y"), ("Select a second device", f"{antenna}\n{antenna + 1}\n"),
        ("Use extended format", "y"), ("Sampling speed", "96000\n"), ("No of bits", "20\n24\n"),
        ("Select radio interface>", "14"), ("Select receiver hardware", "1\n"),
        ("SOUNDCARD device 2 = Virtual antenna2", "x"), ("Invalid output settings", " "),
        ("CURRENT A/D and D/A SETUP", "b"), ("Use Portaudio for rx output?", "n"),
        ("Select device for Rx output", f"{speaker}\n"), ("SOUNDCARD device   = Virtual speaker", "e"),
        ("use a converter", "y"), ("LO frequency in MHz", "10368.1\n"), ("Up or down", "d"), ("Is LO below", "y"),
        ("LO frequency 10368.1 MHz.  LO is below signal frequency.", "c"), ("new min DMA", "40\n"),
        ("new max DMA", "20\n"), ("DMA rate   min=40    max=40", "x"), ("Do not forget to save", " "),
    )
    assert saved_settings(station).items() >= {
        "Rx ad device no": antenna + 256 * (antenna + 2), "Rx input mode": 7, "Rx rf channels": 2,
        "Rx ad channels": 4, "Rx ad speed": 96000, "Native ALSA": 0x100, "Rx soundcard radio": 1,
        "Rx da device no": speaker, "Rx max da bytes": 2, "Converter MHz": 10368, "Converter Hz": 100000,
        "Converter mode": 5,
    }.items()
    log = (station.folder / "soundboard_rx_init.log").read_text()
    assert "no of input bytes  = 4 (32 bits)" in log and log.endswith("\nNormal end")


def test_portaudio_devices_are_chosen_from_the_tested_ones(station, soundcards):
    start(station, soundcards, {})
    antenna, speaker = soundcards.portaudio("antenna"), soundcards.portaudio("speaker")
    station.keys("u")
    answer(
        station, ("CURRENT A/D and D/A SETUP", "a"), ("SELECT HARDWARE FOR RX", "a"),
        ("Use Portaudio for rx input?", "y"), ("device ID for Rx input", f"{antenna}\n"),
        ("Sampling speed", "96000\n"), ("No of bits (16/32)", "16\n"), ("Select radio interface>", "2"),
        ("time shift", "-1\n"), ("Latency Factor", "4\n"), ("Select receiver hardware", "0\n"),
        ("hostapi            = Portaudio (ALSA)", "b"), ("Use Portaudio for rx output?", "y"),
        ("device ID for Rx output", f"{speaker}\n"), ("Latency Factor", "5\n"),
        ("SOUNDCARD device   = speaker", "x"), ("Do not forget to save", " "),
    )
    assert saved_settings(station).items() >= {
        "Native ALSA": PORTAUDIO_FOR_RX, "Rx ad device no": antenna, "Rx input mode": 4, "Sample shift": -1,
        "Rx ad latency": 4, "Rx da device no": speaker, "Rx da latency": 5, "Rx max da channels": 2,
        "Rx max da bytes": 2,
    }.items()


def test_the_transmitters_cards_are_chosen_while_the_other_streams_run(station, soundcards):
    start(station, soundcards, live_receiver(soundcards, False, {**EXPERT, "Tx enable": 1}))
    output, microphone = soundcards.output("transmitter"), soundcards.input("microphone")
    station.keys("v")
    answer(
        station, ("B=Hardware setup for Tx.", "b"), ("A = Change the output settings.", "b"),
        ("Set tx output device first.", " "),
        ("A = Change the output settings.", "a"), ("SELECT HARDWARE FOR TX", "a"), ("for tx output?", "n"),
        ("Select device for Tx output", f"{output}\n"), ("Select tx format", "2"), ("Use extended format", "n"),
        ("Sampling speed", "48000\n"), ("Select transmitter hardware", "0\n"),
        ("Virtual transmitter", "b"), ("for tx input?", ""), ("RXAD", ""), ("RXDA", ""), ("TXDA", "n"),
        ("microphone input by line number", f"{microphone}\n"), ("Select no of bits", "24\n"),
        ("microphone A/D speed", "16000\n"), ("pilot tone level", "70\n"), ("prestart", "500\n"),
        ("Press any key", " "), ("No of input bytes  = 3 (24 bits)", ""), ("sample rate        = 16000", ""),
    )


def test_a_refused_format_is_asked_for_again(station, soundcards):
    fixed = soundcards.add_fixed_rate_view("speaker")
    start(station, soundcards, {"Operator skil": 1})
    station.keys("u")
    answer(
        station, ("CURRENT A/D and D/A SETUP", "a"), ("SELECT HARDWARE FOR RX", "a"), ("for rx input?", "n"),
        ("Select device for Rx input", f"{fixed}\n"), ("Sampling speed", "96000\n"),
        ("Format not supported by the device", " "),
    )
    station.wait_for_absence("Format not supported")
    answer(
        station, ("Sampling speed", "48000\n"), ("Select radio interface>", "1"),
        ("Select receiver hardware", "0\n"), ("sample rate        = 48000", ""),
    )


@pytest.mark.sanitized
@BOTH_WAYS
def test_samples_pass_unchanged_in_and_out(station, soundcards, portaudio):
    fed = signals.to_pcm(signals.tone(RATE, 1, 12000) + signals.noise(RATE, 1, 0.01))
    soundcards.feed("antenna", fed)
    start(station, soundcards, live_receiver(soundcards, portaudio))
    station.keys("d")
    station.wait_for_receiver()

    station.keys("s")
    answer(station, ("Enter file name for raw data.", "input\n"))
    raw = station.recordings / "input.raw"

    def captured_stretch():
        data = raw.read_bytes()[-40000:] if raw.exists() else b""
        return len(data) == 40000 and data in fed.tobytes() * 2
    station.wait_until(captured_stretch, "a recording of what was fed")

    station.click(656, 100)
    speaker = soundcards.listen("speaker")
    speaker.take_when(4800, lambda sound: sound.std() > 10)
    station.keys("w")
    answer(station, ("=>", "output\n"))
    wav = station.recordings / "output.wav"

    def played_stretch():
        heard = speaker.take(4800)[:, 0].copy()
        return heard.std() > 10 and wav.exists() and heard.tobytes() in wav.read_bytes()
    station.wait_until(played_stretch, "the speaker to play what was recorded")


def test_two_cards_give_their_halves_of_each_frame(station, soundcards):
    first, second = (signals.to_pcm(signals.tone(RATE, 1, hz) + signals.noise(RATE, 1, 0.01, seed))
                     for hz, seed in [(12000, 1), (-7000, 2)])
    soundcards.feed("antenna", first)
    soundcards.feed("antenna2", second)
    cards = soundcards.input("antenna") + 256 * (soundcards.input("antenna2") + 1)
    start(station, soundcards, live_receiver(soundcards, False, {
        "Rx ad device no": cards, "Rx ad channels": 4, "Rx rf channels": 2, "Rx input mode": 6}))
    station.keys("d")
    answer(station, ("INIT POLARISATION PARAMETERS", "s"))
    station.wait_for_receiver()
    frames = record(station, "both", 200_000).samples[-20_000:]
    # The cards start a little apart, so each half follows its own card.
    assert frames.shape[1] == 4
    assert is_stretch_of(frames[:, :2], np.tile(first, (2, 1)))
    assert is_stretch_of(frames[:, 2:], np.tile(second, (2, 1)))


@BOTH_WAYS
@pytest.mark.parametrize("failure", ["unplug", "freeze"])
def test_x_ends_a_run_whose_cards_have_died_and_the_next_run_works(station, soundcards, portaudio, failure):
    start(station, soundcards, live_receiver(soundcards, portaudio))
    station.keys("d")
    station.wait_for_receiver()
    station.click(656, 100)
    soundcards.feed("antenna", iq_tone(RATE, 12500, 3000))
    soundcards.listen("speaker").take_when(4800, lambda sound: sound.std() > 10)

    getattr(soundcards, failure)()
    station.wait_for("No input")
    assert station.seconds_to_leave() < 1

    soundcards.plug_in() if failure == "unplug" else soundcards.thaw()
    soundcards.feed("antenna", iq_tone(RATE, 12500, 3000))
    station.keys("b")
    station.wait_for_receiver()
    station.click(656, 100)
    soundcards.listen("speaker").take_when(4800, lambda sound: sound.std() > 10)


@pytest.mark.parametrize("card", ["Rx ad device no", "Rx da device no"])
def test_an_absent_card_is_named_as_the_reason_and_ends_only_the_run(station, soundcards, card):
    start(station, soundcards, live_receiver(soundcards, False, {card: 30}))
    station.keys("d")
    station.wait_for(f"The {'input' if card.startswith('Rx ad') else 'output'} sound card is not present")
    station.keys("space")
    station.wait_for("ESC=Quit program")


def test_leaving_the_input_list_or_a_missing_receiver_keeps_the_cards(station, soundcards):
    start(station, soundcards, live_receiver(soundcards, False, EXPERT))
    station.keys("u")
    station.wait_for("X = To main menu.")
    station.keys("F1")
    station.wait_for("A chooses the input")
    station.keys("space")
    answer(station, ("X = To main menu.", "a"), ("SELECT HARDWARE FOR RX", "!"), ("X goes back and keeps", " "),
           ("SELECT HARDWARE FOR RX", "x"), ("SOUNDCARD device   = Virtual antenna", "a"),
           ("SELECT HARDWARE FOR RX", "c"), ("perseususb.so", " "),
           ("SOUNDCARD device   = Virtual speaker", "x"), ("ESC=Quit program", "w"))
    station.wait_for("saved")
    assert station.parameters("par_userint").items() >= {
        "Rx ad device no": soundcards.input("antenna"), "Rx da device no": soundcards.output("speaker"),
    }.items()


def test_a_listed_card_that_cannot_be_opened_is_shown_as_invalid(station, soundcards):
    dead = soundcards.add_dead_view()
    start(station, soundcards, live_receiver(soundcards, False, {"Rx ad device no": dead}))
    station.keys("u")
    station.wait_for(f"SOUNDCARD device number {dead} : INVALID DEVICE")
    station.keys("x")
    station.wait_for("Invalid input settings: NOT YET SELECTED")


def test_the_transmitters_portaudio_card_passes_its_test(station, soundcards):
    transmitter = {"Native ALSA": PORTAUDIO_FOR_RX | 0x10, "Tx enable": 1, "Tx da device no":
                   soundcards.portaudio("transmitter"), "Tx da speed": 48000, "Tx da bytes": 2, "Tx da channels": 2,
                   "Tx da latency": 4}
    start(station, soundcards, live_receiver(soundcards, True, {**EXPERT, **transmitter}))
    station.keys("v")
    answer(station, ("B=Hardware setup for Tx.", "b"), ("B = Change the input settings.", "b"))
    station.wait_for("for tx input?")
    assert "FAILED TO RUN" not in station.screen().text


def test_the_test_mode_shows_the_input(station, soundcards):
    soundcards.feed("antenna", [[20000, -10000]] * RATE)
    start(station, soundcards, live_receiver(soundcards, False, EXPERT))
    station.keys("i")
    station.wait_for("AD max = 020000")
    station.wait_for("-10000")
    station.type("p+")
    station.wait_for("scale=6.021dB (2.000000)")
    station.wait_for("'R' to resume.")


def test_hardware_tune_refuses_an_unsuitable_card_before_any_parameter_screen(station, soundcards):
    start(station, soundcards, live_receiver(soundcards, False, EXPERT))  # one RF channel; par_tune is not there
    station.keys("j")
    station.wait_for("Incorrect soundcard settings")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    assert not (station.folder / "par_tune").exists()


def test_the_test_mode_catches_a_single_peak(station, soundcards):
    quiet = np.zeros((RATE, 2), int)
    quiet[RATE // 3] = [29000, -31000]  # one frame in a second, I up and Q down
    soundcards.feed("antenna", quiet)
    start(station, soundcards, live_receiver(soundcards, False, EXPERT))
    station.keys("i")
    station.wait_for("AD max = 029000")
    station.wait_for("-31000")


def test_a_restart_of_the_chain_keeps_the_target_delay(station, soundcards):
    soundcards.feed("antenna", iq_tone(RATE, 12500, 3000))
    start(station, soundcards, live_receiver(soundcards, False))
    station.keys("d")
    station.wait_for_receiver()
    station.click(656, 100)
    station.type("T")  # shows the distance of the delay from its target, 0 while there is none

    def distance():
        found = re.search(r"sync:(-?\d+\.\d+)", station.screen().text)
        return found and found.group(1)
    station.wait_until(lambda: distance() not in (None, "0.000000"), "the first average of the delay")

    station.click(656, 100)  # the chain restarts
    shown = [distance()]
    for _ in range(3):
        shown.append(station.wait_until(lambda: (now := distance()) != shown[-1] and now, "the next delay"))
    assert "0.000000" not in shown, f"the target was lost: {shown}"


def test_a_card_that_refuses_a_new_format_ends_only_the_output(station, soundcards):
    # Through the audio library a card that cannot be opened disables the output; a wave device is fatal.
    soundcards.feed("antenna", iq_tone(RATE, 12500, 3000))
    start(station, soundcards, live_receiver(soundcards, True))
    station.keys("d")
    station.wait_for_receiver()
    station.click(656, 100)
    soundcards.listen("speaker").take_when(4800, lambda sound: sound.std() > 10)
    soundcards.remove("speaker")
    # 8-bit output, from the sample-width box among the baseband window's buttons: the card is opened again,
    # and it is gone.
    row = station.wait_for("Rat")[1]
    x, y = next(place for place in station.screen().find_all("16") if place[1] == row)
    width, height = CELLS[station.font_scale]
    station.click(x + width, y + height // 2 - 1)
    station.wait_until(lambda: (x, y) in station.screen().find_all(" 8"), "8-bit output")
    # "Output soundcard disabled" stands among the spectrum's dots. The run goes on, seconds long.
    assert record(station, "after", 1_000_000).samples.size


def test_a_transmitters_card_that_stops_taking_blocks_fails_its_test(station, soundcards):
    stalling = soundcards.add_stalling_view("transmitter")
    transmitter = {"Native ALSA": PORTAUDIO_FOR_RX | 0x10, "Tx enable": 1, "Tx da device no": stalling,
                   "Tx da speed": 96000, "Tx da bytes": 2, "Tx da channels": 2, "Tx da latency": 1}
    start(station, soundcards, live_receiver(soundcards, True, {**EXPERT, **transmitter}))
    station.keys("v")
    answer(station, ("B=Hardware setup for Tx.", "b"), ("B = Change the input settings.", "b"))
    station.wait_for("FAILED TO RUN THE TX OUTPUT")
    soundcards.release_stall()


def hold_card(station, card, direction):
    """As another program holding the card would (tests/fakes/sound/busy_card.cpp, preloaded)."""
    (station.folder / "card_busy").write_text(f"{card} {direction}\n")


def release_cards(station):
    (station.folder / "card_busy").unlink()


BUSY_CARDS = pytest.mark.parametrize("card, direction, shown", [
    ("antenna", "capture", "The input sound card is busy: another program has it open."),
    ("microphone", "playback", "The output sound card could not be opened. It is busy"),
], ids=["input", "output"])


@BOTH_WAYS
@BUSY_CARDS
def test_a_card_held_at_a_runs_start_ends_only_the_run(station, soundcards, portaudio, card, direction, shown):
    station.env["LD_PRELOAD"] = str(BUILD / "fakes/busy_card.so")
    soundcards.feed("antenna", iq_tone(RATE, 12500, 3000))
    start(station, soundcards, live_receiver(soundcards, portaudio))
    # Another output card, chosen and not saved.
    other = soundcards.portaudio("microphone") if portaudio else soundcards.output("microphone")
    station.keys("u")
    answer(station, ("CURRENT A/D and D/A SETUP", "b"), ("for rx output?", "y" if portaudio else "n"),
           ("for Rx output", f"{other}\n"), *([("Latency Factor", "5\n")] if portaudio else []),
           ("microphone", "x"), ("Do not forget to save", " "), ("PARAMETERS NOT SAVED", ""))
    hold_card(station, card, direction)
    station.keys("d")
    station.wait_for(shown)
    assert "INTERNAL ERROR" not in station.screen()
    station.keys("space")
    station.wait_for("PARAMETERS NOT SAVED")  # the main menu, with the choice still there

    release_cards(station)
    station.keys("d")
    station.wait_for_receiver()
    station.keys("x")
    station.wait_for("B = Back to")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    station.wait_for("PARAMETERS NOT SAVED: they are lost if you exit now.")
    station.keys("y")
    assert station.exit_status() == 0
