"""A newcomer's first session, from an empty folder to a 48 kHz recording, through every key that the menus offer."""
import pytest

import signals

RATE = 48000
NEWCOMER_HIDDEN = ["a", "c", "g", "h", "i", "j", "k", "5", "t", "m", "n", "z", "F8", "F9"]


@pytest.fixture
def band(tmp_path):
    tones = sum(signals.tone(RATE, 5, hz) for hz in (-9000, 3000, 6000))
    return signals.write_wav(tmp_path / "band.wav", RATE, tones + signals.noise(RATE, 5))


def back_to_menu(station):
    """Leaving a set-up may first remind of W."""
    station.wait_until(lambda: any(text in station.screen() for text in ("ESC=Quit program", "Press any key")),
                       "the menu or a reminder")
    if "ESC=Quit program" not in station.screen():
        station.keys("space")
    station.wait_for("ESC=Quit program")


def test_a_newcomer_walks_every_menu_key_with_a_48_khz_recording(station, band):
    (station.folder / "adwav").write_text(f"{band} first\n")
    station.display.close()
    station.display = type(station.display)(station.folder.parent / "display1280", 1280, 1024)
    station.env["DISPLAY"] = station.display.name

    # The terminal: a wrong skill and a width that is too small are asked again, with the reason.
    station.start("maybe\nN\nY\n499\n1280\n1024\n")
    console = station.console
    assert "Please answer N, S or E" in console and "Please give a number from 500 to 10000." in console
    assert station.size == (1280, 1024)
    assert "newcomer mode" in station.screen() and "PARAMETERS NOT SAVED" in station.screen()

    # What a newcomer is not offered does nothing; the help says what the menu is and how to leave it.
    station.keys(*NEWCOMER_HIDDEN, "F1")
    station.wait_for("THE MAIN MENU")
    station.keys("x")
    station.wait_for("ESC=Quit program")

    # A mode key before the input is chosen leads to the set-up; recordings need only the output.
    station.keys("b")
    station.wait_for("A = Change input settings")
    station.keys("a")
    station.wait_for("SELECT HARDWARE FOR RX")
    station.keys("z")
    station.wait_for("Z = Disable the output soundcard.")
    station.keys("z", "x")
    back_to_menu(station)

    # No raw list yet: its keys say how to make one.
    for key in "13":
        station.keys(key)
        station.wait_for("THE LIST OF RAW FILES")
        station.keys("space")
        station.wait_for("ESC=Quit program")

    # The recording: only the modes that a newcomer has, then its questions, each answer shown.
    station.keys("2")
    station.wait_for("Select Rx mode")
    screen = station.screen()
    assert [mode in screen for mode in ("B=Normal CW", "D=SSB", "E=FM", "F=AM")] == [True] * 4
    assert not any(mode in screen for mode in ("A=", "C=", "G=", "H=", "I=", "J=", "K="))
    station.keys("d")
    station.wait_for("Repeat recording endlessly (Y/N)?")
    station.keys("y")
    station.wait_for("Repeat recording endlessly (Y/N)? Y")
    station.keys("y")
    station.wait_for("Interpret as I/Q data (Y/N) ? Y")
    station.keys("n")
    station.wait_for("Invert frequency scale (Y/N) ? N")
    station.wait_for("Set center frequency correction in ppb:")
    station.type("0\n")
    station.wait_for("Set sampling rate correction in ppb:")
    station.type("0\n")
    station.wait_for("par_ssb file missing")
    station.keys("space")
    station.wait_for("Enter = CONTINUE")
    station.type("\n\n")
    station.wait_for_receiver()
    assert station.parameters("first")["First mixer bandwidth reduction in powers of 2"] == 3

    # The menu after the run, each of its keys.
    station.keys("x")
    station.wait_for("X = Back to the main menu")
    station.keys("F1")
    station.wait_for_absence("X = Back to the main menu")
    station.keys("space")
    station.wait_for("X = Back to the main menu")
    station.keys("p")
    station.wait_for("Enter = CONTINUE")
    station.type("\n\n")
    station.wait_for_receiver()
    station.keys("x")
    station.wait_for("X = Back to the main menu")
    station.keys("b")
    station.wait_for_receiver()
    station.keys("x")
    station.wait_for("C = Calibrate")
    station.keys("c")
    station.wait_for("Calibration routines")
    station.keys("x")
    station.wait_for("ESC=Quit program")

    # The list, left without a choice; the set-up again; saving.
    station.keys("4")
    station.wait_for("X to return")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("s")
    station.wait_for("You are now in NEWCOMER mode.")
    station.keys("n", "y")
    station.type("1280\n1024\n")
    station.wait_for("Press any key")
    station.keys("space")
    station.wait_for("PARAMETERS NOT SAVED")
    station.keys("w")
    station.wait_for("User interface setup saved")
    station.keys("space", "Escape")
    station.wait_for("Do you really want to exit")
    assert "PARAMETERS NOT SAVED" not in station.screen()
    station.keys("y")
    assert station.exit_status() == 0
    assert "INTERNAL ERROR" not in station.console


def test_s_lets_an_expert_step_down_and_shows_the_system_fonts(station):
    station.configure({"Operator skil": 3})
    station.start()
    station.keys("s")
    station.wait_for("You are now in EXPERT mode.")
    station.keys("n")
    station.wait_for("Enter Y for sizes in")
    station.type("y1024\n768\n")
    station.wait_for("Press any key")
    station.keys("space")
    station.wait_for("newcomer mode")

    station.keys("s")
    station.wait_for("You are now in NEWCOMER mode.")
    station.keys("s")
    station.wait_for("Enter font scale (1 to 5), 0 for system fonts:")
    station.type("0\n")  # the Enter belongs to the question, not to the list that follows
    station.wait_for_absence("Enter font scale")
    font_file = station.folder / "par_userfont"
    assert not font_file.exists()
    station.keys("Down", "Return")
    station.wait_until(font_file.exists, "the chosen font")
    station.font_scale = 0
    station.keys("Escape", "y")
    assert station.exit_status() == 0


def test_the_audio_librarys_search_keeps_the_terminal_clean(station):
    """Without a sound server, the sound libraries would complain of every device and server that is missing."""
    portaudio_for_input = (5 << 5) | 0x2
    station.configure({"Native ALSA": portaudio_for_input})
    station.start()
    station.keys("1")  # the audio library starts before the key is served
    station.wait_for("THE LIST OF RAW FILES")
    assert "jack" not in station.console.lower() and "ALSA lib" not in station.console


def test_the_first_run_refuses_more_processors_than_there_are_with_the_range(station):
    station.start("S\n2\n0\n200\n3\nY\n1024\n768\n", prefix=("taskset", "-c", "0-3"))
    assert "Please give a number from 0 to 4." in station.console
    station.keys("w")
    station.wait_for("User interface setup saved")
    assert station.parameters("par_userint")["Max blocked CPUs"] == 3
