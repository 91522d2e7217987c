"""An operator who clicks, drags, turns the wheel, types into fields and presses keys at random, from a seed."""
import random
import time

import par_files
from station import LEFT, MIDDLE, PATIENCE, RIGHT, WHEEL_DOWN, WHEEL_UP

# Keys of the receive screen that change something and leave the screen as it was. Left out, and why:
#   Escape         ends the program; the soak restarts it on purpose, at the end.
#   X              leaves the run; `leave_and_return` takes it with the way back.
#   S, W, Alt+W    record the input or the baseband without end; a long soak would fill the disk.
#   F              asks for the times to play between; `playback_times` answers.
#   G              asks for a file name for a screen dump; `screen_dump_skipped` answers it with Enter.
#   F11            puts the test signal in place of the recording; with F8 turning its tone down and F7 adding
#                  no noise it is silent, and paints the waterfall black. A mode restart keeps it. F7, F8 and
#                  F9 stay: without the test signal only F9 touches the recording, whose tone outlasts it.
#   Shift+F3, F5, F3 pause the recording, pause the first FFT, play at full speed: `TOGGLES`. A key may also
#                  land in a field or a help text, so the soak undoes them as the program does, by a restart
#                  of the mode (`leave_and_return`) at the end.
# Sending, calibration and the sound set-up have no key on this screen; the stations here may not send
# ("Tx enable" is 0), so no transmit window opens.
KEYS = ["space", "F1", "exclam", "a", "b", "n", "v", "c", "e", "r", "t", "z", "alt+z", "plus", "minus", "m",
        "F2", "F7", "F8", "F9", "Up", "Down", "Left", "Right", "Return", "BackSpace", "Delete", "Home",
        "End", "Prior", "Next", "Insert", "q", "y", "k", "0", "1", "5", "9", "period"]
UNANSWERED_F_S = 10  # the question comes in well under this, even on a sanitized build under load
TOGGLES = ["shift+F3", "F5", "F3"]
# Typed into whatever field a click opened. Thousands of spectra to a waterfall line are a setting, not a fault,
# but they would stop the waterfall for minutes: no large plain numbers, while exponents still try overflows.
# Levels that paint the whole waterfall black or white are a setting too; the soak types the usual ones back
# before it looks at the waterfall.
ENTRIES = ["0", "1", "-1", "7", "12.5", "-3000", "1e9", "3e38", "-1e30", "0.0001", "144.3", "", "abc", "-0", "25"]


def window_rectangles(folder, prefix="rec"):
    """(x left, y top, x right, y bottom) of each window, as the program has last saved it."""
    rectangles = {}
    for path in sorted(folder.glob(f"{prefix}_?g")):
        try:
            values = par_files.read(path)
            rectangles[path.name] = tuple(int(values[key]) for key in ("xleft", "ytop", "xright", "ybottom"))
        except (OSError, KeyError):  # being replaced, or a file without a place on the screen
            pass
    return rectangles


class RandomOperator:
    def __init__(self, station, seed):
        self.station = station
        self.random = random.Random(seed)
        self.actions = 0
        self.done = {}

    def _point(self):
        """A point in a window, or now and then anywhere on the screen."""
        width, height = self.station.size
        rectangles = list(window_rectangles(self.station.folder).values())
        if rectangles and self.random.random() < 0.9:
            left, top, right, bottom = self.random.choice(rectangles)
            left, top = max(left, 0), max(top, 0)
            right, bottom = min(max(right, left), width - 1), min(max(bottom, top), height - 1)
        else:
            left, top, right, bottom = 0, 0, width - 1, height - 1
        return self.random.randint(left, right), self.random.randint(top, bottom)

    def click(self):
        self.station.click(*self._point(), self.random.choice([LEFT, LEFT, LEFT, RIGHT, RIGHT, MIDDLE]))

    def drag(self):
        start = self._point()
        if self.random.random() < 0.5:  # a short drag moves a border or a window by a little
            end = (start[0] + self.random.randint(-60, 60), start[1] + self.random.randint(-60, 60))
        else:
            end = self._point()
        width, height = self.station.size
        self.station.drag(start, (min(max(end[0], 0), width - 1), min(max(end[1], 0), height - 1)))

    def wheel(self):
        self.station.point(*self._point())
        self.station.xdotool("click", "--repeat", self.random.randint(1, 12), "--delay", 5,
                             self.random.choice([WHEEL_UP, WHEEL_DOWN]))

    def entry(self):
        """A left click, which may open a field, and something typed and entered."""
        self.station.click(*self._point())
        self.station.type(self.random.choice(ENTRIES) + "\n")

    def key(self):
        self.station.keys(*self.random.choices(KEYS, k=self.random.randint(1, 3)))

    def toggle(self):
        self.station.keys(self.random.choice(TOGGLES))

    def screen_dump_skipped(self):
        self.station.keys("Return", "g")  # Enter closes a field that would take the G as text
        self.station.wait_for("ENTER to skip.")
        self.station.keys("Return")
        self.station.wait_for_absence("ENTER to skip.")

    def playback_times(self):
        """F, and a start from the beginning, from two seconds in, or no change; always to the end. Enter first
        closes a field or a help text, as for X. F asks only while the playback runs: after B, or a change that
        restarts the run, its thread may not be back yet, and a key that met no playback is pressed again. A
        restart may also come between two looks, with a playback before it and after it, and take the key
        unseen; so F is pressed again whenever the question has not come for a while. An F that meets the
        question already open only types a letter that its time field does not take."""
        self.station.keys("Return", "Return")
        deadline = time.monotonic() + PATIENCE
        while True:
            self.station.wait_until(self.playing, "the playback")
            self.station.keys("f")
            pressed = time.monotonic()

            def question_or_again():
                if self.station.screen().find("EDIT times for playback"):
                    return "asked"
                if not self.playing() or time.monotonic() > pressed + UNANSWERED_F_S:
                    return "again"
                return None

            if self.station.wait_until(question_or_again, "the times to play between") == "asked":
                break
            assert time.monotonic() < deadline, "gave up waiting for the times to play between"
        self.station.type(self.random.choice(["x\n", "\n\n", "00.00.02\n\n"]))
        self.station.wait_for_absence("EDIT times for playback")

    def playing(self):
        return "Rxfi" in self.station.threads()

    def leave_and_return(self):
        """X, and B back into the same mode. Enter first closes a field or a help text that would take the X."""
        self.station.keys("Return", "Return", "x")
        self.station.wait_for("B = Back to")
        self.station.keys("b")
        self.station.wait_for_receiver()

    def act(self):
        action = self.random.choices(
            [self.click, self.drag, self.wheel, self.entry, self.key, self.toggle, self.screen_dump_skipped,
             self.playback_times, self.leave_and_return],
            weights=[30, 15, 10, 15, 25, 3, 1, 1, 1])[0]
        action()
        self.actions += 1
        self.done[action.__name__] = self.done.get(action.__name__, 0) + 1
