"""From the first-run dialogue to the exit status."""
import os
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import par_files
import signals
import x11

MENU = "ESC=Quit program"


@pytest.fixture
def band(tmp_path):
    return signals.write_wav(tmp_path / "band.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5))


@pytest.mark.sanitized
def test_first_run_saves_the_answers_and_the_second_asks_nothing(station):
    station.start("N\nmaybe\nY\n499\n1026\n768\n")
    assert "WELCOME TO NIVORA" in station.console
    assert station.size == (1024, 768)
    station.wait_for("PARAMETERS NOT SAVED")
    station.keys("w")
    station.wait_for("User interface setup saved")
    station.keys("space", "Escape")
    station.wait_for("Do you really want to exit")
    station.keys("q", "n")
    station.wait_for(MENU)
    station.keys("Escape", "y")
    assert station.exit_status() == 0

    saved = station.parameters("par_userint")
    assert list(saved) == list(par_files.USERINT)
    assert (saved["Screen width (%)"], saved["Operator skil"], saved["check"]) == (-1026, 1, 2230408)
    station.start()
    assert "WELCOME" not in station.console


def test_a_start_that_fails_says_why_and_exits_with_1(station):
    station.configure({"check": 1})
    station.launch("E\n2\n")
    assert station.exit_status() == 1
    assert "Setup file par_userint has errors" in station.console

    station.configure()
    station.launch(prefix=["prlimit", "--nofile=4", "--"])  # the libraries load; the display needs more
    assert station.exit_status() == 1
    assert "Could not open a window: too many open files" in station.console

    station.env["DISPLAY"] = ""
    station.launch()
    assert station.exit_status() == 1
    assert "Could not open a window: there is no display" in station.console


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGHUP])
def test_a_signal_stops_the_program_in_order(station, number):
    station.start()
    station.process.send_signal(number)
    assert station.exit_status() == 0


def signal_bits(pid, field):
    """The set of signals that a field of /proc/<pid>/task/*/status holds, over all the threads."""
    bits = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        for line in (task / "status").read_text().splitlines():
            if line.startswith(field + ":"):
                bits |= int(line.split()[1], 16)
    return bits


def test_a_hang_up_ignored_at_the_start_stays_ignored(station):
    station.start(prefix=["nohup"])
    hang_up = 1 << (signal.SIGHUP - 1)
    assert signal_bits(station.process.pid, "SigIgn") & hang_up
    assert not signal_bits(station.process.pid, "SigBlk") & hang_up  # no thread waits to take it after all
    station.process.send_signal(signal.SIGHUP)
    station.keys("F1")  # the program still answers after the hang-up
    station.wait_for("THE MAIN MENU")
    station.keys("space")
    station.wait_for(MENU)
    assert station.process.poll() is None
    station.quit()


def test_closing_the_window_stops_the_program_in_order(station, band):
    station.play(band)
    window = station.xdotool("search", "--onlyvisible", "--name", "Nivora").split()[0]
    x11.ask_to_close(station.display.name, window)
    assert station.exit_status() == 0


@pytest.mark.parametrize("first", ["close", "Escape"])
def test_the_close_button_asks_before_unsaved_settings_are_lost_and_a_second_close_ends(station, first):
    station.start("N\nY\n1024\n768\n")  # a fresh folder: a newcomer
    station.keys("u")
    station.wait_for("A = Change input settings")
    station.keys("a")
    station.wait_for("SELECT HARDWARE FOR RX")
    station.keys("z")
    station.wait_for("Z = Disable the output soundcard.")
    station.keys("z", "x")
    station.wait_until(lambda: "Press any key" in station.screen() or MENU in station.screen(), "the menu")
    if MENU not in station.screen():
        station.keys("space")  # the reminder of W
    station.wait_for("PARAMETERS NOT SAVED")
    window = station.xdotool("search", "--onlyvisible", "--name", "Nivora").split()[0]

    x11.ask_to_close(station.display.name, window)
    station.wait_for("Do you really want to exit")
    assert "PARAMETERS NOT SAVED: they are lost" in station.screen()
    station.keys("n")
    station.wait_for(MENU)
    assert station.process.poll() is None

    if first == "close":
        x11.ask_to_close(station.display.name, window)
    else:
        station.keys("Escape")
    station.wait_for("Do you really want to exit")
    x11.ask_to_close(station.display.name, window)
    assert station.exit_status() == 0
    assert not (station.folder / "par_userint").exists()


def test_a_fatal_error_shows_its_text_and_becomes_the_exit_status(station):
    station.start()
    (station.folder / "soundboard_rx_init.log").mkdir()  # the sound set-up cannot keep its log
    station.keys("u")
    station.wait_for("INTERNAL ERROR: 1016")
    station.wait_for("The log file of the sound set-up could not be created.")
    # A program that waits on its end screen with nobody at the keys has told the console why.
    station.wait_until(lambda: "The log file of the sound set-up" in station.console, "the code on the console")
    station.keys("space")
    assert station.exit_status() == 1016 % 256
    assert station.console.count("INTERNAL ERROR: 1016") == 1


def test_the_global_setup_in_the_window_changes_skill_and_font(station):
    station.start()
    station.keys("s")
    station.wait_for("You are now in NORMAL mode.")
    station.keys("e")
    station.wait_for("Enter font scale (1 to 5), 0 for system fonts:")
    station.type("4\n")
    station.font_scale = 4
    station.wait_for("3=REALTIME")
    station.type("2n1")
    station.wait_for_match("processors|timer resolution")
    station.type(("0\n" if "processors" in station.screen() else "") + "0\nzn50\n60\n ")
    station.wait_for("expert mode")
    station.keys("w")
    station.wait_for("User interface setup saved")
    saved = station.parameters("par_userint")
    assert [saved[key] for key in ("Operator skil", "font scale", "Process priority", "Screen height (%)")] == [3, 4, 1, 60]


def test_a_system_font_is_chosen_once(station):
    station.configure({"font scale": 0})
    station.start(first_text=None)
    station.wait_until(lambda: station.screen().pixels.any(), "the font list")
    station.keys("Right", "b", "Return")
    font_file = station.folder / "par_userfont"
    station.wait_until(font_file.exists)
    assert "Height [-16]\nWidth [0]\nWeight [400]" in font_file.read_text()


def test_g_saves_the_screen_as_it_was(station):
    station.start()
    station.keys("F1")
    station.wait_for("THE MAIN MENU")
    before = station.screen().pixels
    station.keys("g")
    station.wait_for("ENTER to skip.")
    assert "Screen saved" not in station.screen()  # not before it is
    assert f"{station.recordings}/" in station.screen()  # where it goes
    station.type("shot\n")
    station.wait_for(MENU)
    saved = np.array(Image.open(station.recordings / "shot.gif").convert("RGB"))
    assert np.array_equal(saved, before.astype(int) // 4 * 255 // 63)

    station.keys("F1")
    station.wait_for("THE MAIN MENU")
    station.keys("g")
    station.wait_for("ENTER to skip.")
    station.type("/proc/shot\n")  # a folder where no file can be made
    station.wait_for("Could not create file!!")
    station.keys("space")
    station.wait_for(MENU)


def test_g_on_the_saved_setup_listing_saves_it(station):
    station.start()
    station.keys("w")
    station.wait_for("saved")
    station.keys("g")
    station.wait_for("ENTER to skip.")
    station.type("listing\n")
    station.wait_for(MENU)
    assert (station.recordings / "listing.gif").exists()


def cpu_seconds(pid):
    """User and system time of the whole process, from /proc."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_the_idle_menu_uses_under_one_percent_of_a_core(station):
    station.start()
    cpu_before, wall_before = cpu_seconds(station.process.pid), time.monotonic()
    time.sleep(6)  # a rate over time; a tick is 10 ms, so this resolves 0.2 %
    cpu_used, wall = cpu_seconds(station.process.pid) - cpu_before, time.monotonic() - wall_before
    print(f"idle menu: {100 * cpu_used / wall:.2f} % of a core over {wall:.1f} s")
    assert cpu_used / wall < 0.01
    station.keys("Escape")
    assert station.exit_status() == 0


def test_a_window_managers_frame_leaves_the_whole_picture_on_the_desktop(station):
    # The manager claims the screen before it is ready, and a window mapped in between is never managed
    # (nor shown); it runs its start-up command once it is ready.
    ready = station.folder / "window-manager-ready"
    manager = subprocess.Popen(["openbox", "--startup", f"touch {ready}"], env=station.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        station.wait_until(ready.exists, "the window manager")
        station.configure({"Screen width (%)": 100, "Screen height (%)": 100})
        station.start(first_text=None)
        window = station.xdotool("search", "--onlyvisible", "--name", "Nivora").split()[0]
        x, y = x11.position_on_desktop(station.display.name, window)
        width, height = station.size
        assert y > 0, "the title bar stands above the picture"
        assert x + width <= 1920 and y + height <= 1080, (x, y, width, height)
        station.keys("Escape")
        assert station.exit_status() == 0
    finally:
        manager.terminate()
        manager.wait()


@pytest.mark.parametrize("megabytes", [100, 144, 200, 300])
def test_a_low_address_space_limit_ends_only_the_run_and_says_so(station, band, megabytes):
    """100 MB are too few for a run; the others are enough or not, as the number of processors decides, and
    near the edge any allocation of any thread may be refused."""
    station.list_recording(band)
    station.start(prefix=["prlimit", f"--as={megabytes * 1000000}", "--"])
    station.keys("2")
    refusal = "Out of address space:"
    station.wait_until(lambda: refusal in station.screen() or {"Cmds", "Scre", "Wdsp"} <= set(station.threads()),
                       "the run or its refusal")
    if megabytes == 100 or refusal in station.screen():
        station.wait_for_match(r"The system refused to start a processing thread|A processing thread found no memory")
        station.wait_for_match(rf"{refusal} \d+ MB are in use of the {megabytes} MB allowed \(ulimit -v\)")
        station.keys("space")
        station.wait_for(MENU)
    station.quit()
