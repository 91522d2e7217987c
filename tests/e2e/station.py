"""The shipped program in a folder of its own, on a virtual display, worked by keys and mouse."""
import os
import re
import signal
import struct
import subprocess
import time
import wave
from pathlib import Path

import numpy as np

import par_files
from screen import CELLS, Screen

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("NIVORA_BUILD", ROOT / "build/release")).resolve()
PATIENCE = float(os.environ.get("NIVORA_PATIENCE", 60))  # seconds; only a failing test waits this long
LEFT, MIDDLE, RIGHT, WHEEL_UP, WHEEL_DOWN = 1, 2, 3, 4, 5


class Display:
    """An X server whose pixels lie in a file."""

    def __init__(self, folder, width=1920, height=1080):
        folder.mkdir()
        self._file = folder / "Xvfb_screen0"
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", f"{width}x{height}x24", "-fbdir", folder,
             "-nolisten", "tcp", "-noreset", "-nocursor"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.name = f":{int(self._server.stdout.readline())}"

    @property
    def pid(self):
        return self._server.pid

    def pixels(self):
        data = np.memmap(self._file, np.uint8, "r")
        header = struct.unpack_from(">25I", data)
        start, height, row_bytes = header[0] + 12 * header[19], header[5], header[12]
        return data[start:start + height * row_bytes].reshape(height, -1, 4)[..., 2::-1]

    def kill(self):
        """As when a desktop session ends or a remote display drops: the connection breaks at once."""
        self._server.kill()
        self._server.wait()

    def freeze(self):
        """A server that stops answering but keeps its connections open."""
        self._server.send_signal(signal.SIGSTOP)

    def thaw(self):
        self._server.send_signal(signal.SIGCONT)

    def close(self):
        self.thaw()
        self._server.terminate()
        self._server.communicate()


class Station:
    def __init__(self, folder):
        self.folder = Path(folder) / "work"  # the program's working directory
        self.folder.mkdir(parents=True)
        self.data = Path(folder) / "data/nivora"
        self.recordings, self.libraries, self.eme = (self.data / name for name in ("recordings", "lib", "eme"))
        for each in (self.recordings, self.libraries, self.eme):
            each.mkdir(parents=True)
        self.display = Display(Path(folder) / "display")
        self.env = {
            "PATH": os.environ["PATH"], "HOME": str(folder), "DISPLAY": self.display.name,
            "XDG_DATA_HOME": str(self.data.parent), "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "TSAN_OPTIONS": f"exitcode=66 suppressions={ROOT}/tests/tsan.supp",
            "LSAN_OPTIONS": f"print_suppressions=0 suppressions={ROOT}/tests/lsan.supp",
        }
        self.font_scale = 2
        self.size = (1024, 768)
        self.process = None
        self._console = Path(folder) / "console.txt"

    def share_folders(self, other):
        """Works in the folders of another station from now on, as a second instance of the program would."""
        self.folder, self.data = other.folder, other.data
        self.recordings, self.libraries, self.eme = other.recordings, other.libraries, other.eme
        self.env["XDG_DATA_HOME"] = other.env["XDG_DATA_HOME"]

    # Files

    def configure(self, changes=None):
        """Writes par_userint; `changes` maps its keys to values."""
        values = par_files.changed(par_files.USERINT, changes or {})
        self.font_scale = values["font scale"]
        par_files.write(self.folder / "par_userint", values)

    def set_mode_parameters(self, mode, rate, changes=None):
        """Writes par_<mode> for a live input of that rate."""
        values = par_files.changed(par_files.GENPARM, {"A/D speed": rate, **(changes or {})})
        par_files.write(self.folder / f"par_{mode}", values)

    def list_recording(self, path, mode="ssb", changes=None, repeat=True, iq=True, rate=None):
        """Makes key 2 play a WAV file, or key 1 a raw one (give its rate), without questions. Its files are rec*."""
        is_wav = Path(path).suffix == ".wav"
        if rate is None:
            with wave.open(str(path)) as file:
                rate = file.getframerate()
        (self.folder / ("adwav" if is_wav else "adfile")).write_text(f"{path} rec\n")
        heading = f"{par_files.mode_letter(mode)}{repeat:d}" + (f"{iq:d}0" if is_wav else "") + " [0 0]\n"
        values = par_files.changed(par_files.GENPARM, {"A/D speed": rate, **(changes or {})})
        par_files.write(self.folder / "rec", values, heading)

    def parameters(self, name):
        return par_files.read(self.folder / name)

    # The process

    def launch(self, answers="", prefix=()):
        """Starts the program, with `answers` on its console. `prefix` is a command to run it under."""
        with self._console.open("w") as console:
            self.process = subprocess.Popen([*prefix, BUILD / "nivora"], cwd=self.folder, env=self.env, text=True,
                                            stdin=subprocess.PIPE, stdout=console, stderr=console)
        self.process.stdin.write(answers)
        self.process.stdin.close()

    def start(self, answers="", prefix=(), first_text="ESC=Quit program"):
        """Launches the program, configured by default, and waits for its main menu."""
        if not answers and not (self.folder / "par_userint").exists():
            self.configure()
        self.launch(answers, prefix)
        window = self.wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", "Nivora", check=False),
                                 "the window").split()[0]
        geometry = self.xdotool("getwindowgeometry", window)
        self.size = tuple(map(int, re.search(r"(\d+)x(\d+)", geometry).groups()))
        self.xdotool("mousemove", self.size[0] - 1, self.size[1] - 1, "windowfocus", window)
        if first_text:
            self.wait_for(first_text)

    def play(self, path, mode="ssb", changes=None, **options):
        """Starts the program and plays a recording; returns when the receive screen is up."""
        self.list_recording(path, mode, changes, **options)
        self.start()
        self.keys("2" if Path(path).suffix == ".wav" else "1")
        self.wait_for_receiver()

    def wait_for_receiver(self):
        """Until the windows are made and the threads that serve keys and mouse are there."""
        self.wait_until(lambda: {"Cmds", "Scre", "Wdsp"} <= set(self.threads()), "the receiver's threads")

    def seconds_to_leave(self):
        """X, timed until the menu after the run shows (a screenshot's time included)."""
        pressed = time.monotonic()
        self.keys("x")
        self.wait_for("B = Back to")
        seconds = time.monotonic() - pressed
        print(f"X took {seconds:.2f} s")
        return seconds

    def threads(self):
        names = []
        for task in Path(f"/proc/{self.process.pid}/task").iterdir():
            try:
                names.append((task / "comm").read_text().strip())
            except OSError:  # it has just ended
                pass
        return names

    @property
    def console(self):
        return self._console.read_text(errors="replace") if self._console.exists() else ""

    def exit_status(self):
        return self.process.wait(PATIENCE)

    def quit(self):
        """Stops the program as a termination request does, and checks that all went well."""
        self.process.send_signal(signal.SIGTERM)
        assert self.exit_status() == 0, self.console

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.close()

    # Keys and mouse

    def xdotool(self, *arguments, check=True):
        return subprocess.run(["xdotool", *map(str, arguments)], env=self.env, check=check, text=True,
                              stdout=subprocess.PIPE).stdout

    def keys(self, *names):
        """Presses keys by their X names: "x", "Return", "space", "F1", "shift+F3", "alt+w", "Escape"."""
        self.xdotool("key", *names)

    def type(self, text):
        """Types characters; a newline is Enter."""
        for line in text.splitlines(keepends=True):
            self.xdotool("type", "--", line.rstrip("\n"))
            if line.endswith("\n"):
                self.keys("Return")

    def point(self, x, y):
        self.xdotool("mousemove", int(x), int(y))

    def click(self, x, y, button=LEFT):
        self.xdotool("mousemove", int(x), int(y), "mousedown", button, "sleep", 0.1, "mouseup", button)

    def click_on(self, text, button=LEFT):
        x, y = self.wait_for(text)
        width, height = CELLS[self.font_scale]
        self.click(x + len(text) * width // 2, y + height // 2 - 1, button)

    def drag(self, start, end):
        self.xdotool("mousemove", *map(int, start), "mousedown", LEFT, "sleep", 0.1,
                     "mousemove", *map(int, end), "sleep", 0.1, "mouseup", LEFT)

    # Looking and waiting

    def screen(self):
        width, height = self.size
        return Screen(np.array(self.display.pixels()[:height, :width]), self.font_scale or 2)

    def wait_until(self, condition, what="the condition", patience=PATIENCE):
        """Returns the first true value of `condition()`."""
        deadline = time.monotonic() + patience
        while True:
            ended = self.process is not None and self.process.poll() is not None
            if value := condition():
                return value
            assert not ended, f"the program ended with {self.process.returncode} before {what}\n{self.console}"
            assert time.monotonic() < deadline, f"gave up waiting for {what}"
            time.sleep(0.05)

    def wait_for(self, text):
        """Returns where the text stands."""
        def look():
            screen = self.screen()
            place = screen.find(text)
            assert place or "INTERNAL ERROR" not in screen, screen.text
            return place
        return self.wait_until(look, repr(text))

    def wait_for_absence(self, text):
        self.wait_until(lambda: text not in self.screen(), f"{text!r} to go")

    def wait_for_match(self, pattern):
        return self.wait_until(lambda: re.search(pattern, self.screen().text), pattern)
