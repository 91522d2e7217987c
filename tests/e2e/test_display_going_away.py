"""The display goes away or stops answering: the program still ends in order, by itself or when asked."""
import signal
import time

import pytest

import signals
import x11

DISPLAY_LOST = 1203
LOST_LINE = "[1203] The connection to the display was lost. Nivora has stopped in order."
PROMPT = 1.0  # seconds in which a termination request is answered


@pytest.fixture
def band(tmp_path):
    return signals.write_wav(tmp_path / "in.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5))


def record_audio(station, band):
    """Plays the band, tunes its tone and records what is heard with W; returns the growing file."""
    station.play(band)
    station.click(656, 100)
    station.type("waudio\n")
    path = station.recordings / "audio.wav"
    station.wait_until(lambda: path.exists() and path.stat().st_size > 50_000, "the recording to grow")
    return path


def assert_whole_wav(path):
    data = path.read_bytes()
    assert [int.from_bytes(data[at:at + 4], "little") for at in (4, 40)] == [len(data) - 8, len(data) - 44]


def seconds_to_end(station):
    start = time.monotonic()
    station.exit_status()
    seconds = time.monotonic() - start
    # Without its window the program ends without the exit handlers, which would turn a report into a status.
    assert "Sanitizer" not in station.console
    return seconds


def ends_for_the_lost_display(station):
    """By itself, soon, with the status and the one line of a lost display."""
    seconds = seconds_to_end(station)
    print(f"ended {seconds:.2f} s after the display")
    assert station.process.returncode == DISPLAY_LOST % 256, station.console
    assert seconds < 5
    assert LOST_LINE in station.console.splitlines()


def test_a_display_killed_on_the_main_menu_ends_the_program_with_its_status(station):
    station.start("N\nY\n1024\n768\n")  # a fresh folder: the answers are not saved yet
    station.wait_for("PARAMETERS NOT SAVED")
    station.display.kill()
    ends_for_the_lost_display(station)
    assert "X connection" not in station.console
    assert sorted(path.name for path in station.folder.iterdir()) == []


@pytest.mark.sanitized
def test_a_display_killed_during_a_recording_leaves_a_whole_wav(station, band):
    path = record_audio(station, band)
    station.display.kill()
    ends_for_the_lost_display(station)
    assert_whole_wav(path)


@pytest.mark.sanitized
def test_a_frozen_display_holds_no_receiver_and_a_termination_request_is_answered(station, band):
    path = record_audio(station, band)
    station.display.freeze()
    size = path.stat().st_size
    station.wait_until(lambda: path.stat().st_size > size + 200_000, "the recording to go on")
    station.process.send_signal(signal.SIGTERM)
    seconds = seconds_to_end(station)
    print(f"ended {seconds:.2f} s after the termination request")
    assert station.process.returncode == 0, station.console
    assert seconds < PROMPT
    assert "The display does not answer" in station.console
    assert_whole_wav(path)


def ask_to_exit(station):
    station.keys("Escape")
    station.wait_for("Do you really want to exit")


@pytest.mark.parametrize("state, reach", [
    ("help", lambda station: (station.keys("F1"), station.wait_for("THE MAIN MENU"))),
    ("sound set-up", lambda station: (station.keys("u"), station.wait_for("A = Change input settings"))),
    ("exit question", ask_to_exit),
    ("receive run", lambda station: (station.keys("2"), station.wait_for_receiver())),
])
def test_a_termination_request_is_answered_in_every_state(station, band, state, reach):
    station.list_recording(band)
    station.configure({"Operator skil": 1})
    station.start()
    reach(station)
    station.process.send_signal(signal.SIGTERM)
    seconds = seconds_to_end(station)
    print(f"{state}: ended {seconds:.2f} s after the termination request")
    assert station.process.returncode == 0, station.console
    assert seconds < PROMPT


@pytest.mark.parametrize("ending", ["SIGTERM", "SIGINT", "display killed"])
def test_the_program_ends_at_once_while_its_window_waits_to_be_shown(station, ending):
    manager = x11.MapsHeld(station.display.name)
    try:
        station.configure()
        station.launch()
        station.wait_until(lambda: station.xdotool("search", "--name", "Nivora", check=False), "the window")
        assert station.process.poll() is None
        if ending == "display killed":
            station.display.kill()
        else:
            station.process.send_signal(getattr(signal, ending))
        seconds = seconds_to_end(station)
        print(f"{ending}: ended {seconds:.2f} s after")
        if ending == "display killed":
            assert station.process.returncode == DISPLAY_LOST % 256, station.console
            assert LOST_LINE in station.console.splitlines()
        else:
            assert station.process.returncode == 0, station.console
        assert seconds < PROMPT
    finally:
        if ending != "display killed":  # the client library would end this process on a broken connection
            manager.close()
