"""scripts/demo, as a newcomer runs it: one key and one click give sound."""
import re
import subprocess

import pytest

from listening import Sound
from soundcards import soundcards  # noqa: F401
from station import BUILD, ROOT

# The demo builds and runs the release build, so it is tried only on that one.
pytestmark = pytest.mark.skipif(BUILD != ROOT / "build/release", reason="the demo runs the release build")

# Where the demo's band has a signal, for a window 1024 points wide: 46.875 Hz a point, the centre in column 528.
SIGNALS = {"cw": 144, "ssb": 688, "am": 880}
BFO = 600  # of the CW demo


def open_demo(station, env, mode):
    """Runs scripts/demo in place of the program, and waits for its main menu."""
    station._console = station.folder.parent / "demo.txt"
    with station._console.open("w") as console:
        station.process = subprocess.Popen([ROOT / "scripts/demo", mode], env=env, stdin=subprocess.DEVNULL,
                                           stdout=console, stderr=console)
    window = station.wait_until(lambda: station.xdotool("search", "--onlyvisible", "--name", "Nivora", check=False),
                                "the window").split()[0]
    station.size = tuple(map(int, re.search(r"(\d+)x(\d+)", station.xdotool("getwindowgeometry", window)).groups()))
    station.xdotool("mousemove", station.size[0] - 1, station.size[1] - 1, "windowfocus", window)
    station.wait_for("ESC=Quit program")


def demo_env(station, *more):
    env = {**station.env, "XDG_CACHE_HOME": str(station.folder.parent / "cache")}
    for each in more:
        env.update(each)
    return env


@pytest.mark.parametrize("mode", SIGNALS)
def test_one_key_and_one_click_give_sound(station, soundcards, mode):
    open_demo(station, demo_env(station, soundcards.env), mode)
    assert "No sound card" not in station.console
    speaker = soundcards.listen("antenna")  # the default device of the virtual cards, at 96 kHz
    station.keys("2")
    station.wait_for_receiver()
    station.click(SIGNALS[mode], 100)

    def heard(frames):
        sound = Sound(frames[:, 0], 96000)
        loud = sound.db[sound.hz > 100].max() > 55
        if mode == "cw":  # keyed, but mostly at the BFO
            return loud and abs(sound.hz[sound.db.argmax()] - BFO) < 5
        if mode == "am":  # a tune with a carrier that the detector removes
            return loud and sound.db[sound.hz < 20].max() < sound.db.max() - 30
        return loud

    speaker.skip_to_now()
    speaker.take_when(96000, heard)
    station.keys("Escape", "y")
    assert station.exit_status() == 0


def test_without_a_sound_card_it_runs_silent_and_says_so(station, tmp_path):
    (tmp_path / "alsa.conf").write_text("")  # no cards, not even a default one
    open_demo(station, demo_env(station, {"ALSA_CONFIG_PATH": str(tmp_path / "alsa.conf")}), "cw")
    assert "No sound card was found, so the demo runs with its output disabled." in station.console
    station.keys("2")
    station.wait_for_receiver()
    station.click(SIGNALS["cw"], 100)
    station.wait_for(f"BFO: {BFO}")
    station.keys("Escape", "y")
    assert station.exit_status() == 0


def test_without_a_display_it_says_so(station):
    env = demo_env(station)
    del env["DISPLAY"]
    done = subprocess.run([ROOT / "scripts/demo"], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 1
    assert done.stderr.startswith("There is no display: Nivora needs a window.")
