"""Virtual sound cards: a PulseAudio server of the test's own, whose null sinks keep time like real cards.

    def test_something(soundcards, ...):
        soundcards.feed("antenna", samples)       # int16 frames, repeated for ever
        ... start the program with soundcards.env, and with soundcards.input("antenna") and
            soundcards.output("speaker") as its device numbers ...
        audio = soundcards.listen("speaker").take(48000)

ALSA and PortAudio both see the cards. Import the `soundcards` fixture into the test's module to use it.
"""

import fcntl
import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import numpy as np
import pytest

# Each card has two channels, and is both an output and an input that hears that output.
CARDS = {"antenna": 96000, "antenna2": 96000, "speaker": 48000, "microphone": 48000, "transmitter": 48000}
PATIENCE = float(os.environ.get("NIVORA_PATIENCE", 60))  # seconds
F_SETPIPE_SZ = 1031


class Listener:
    """Records what is played into a card, from now on. A listener that does not keep the sound only
    follows the card's clock."""

    def __init__(self, process, rate, keep=True):
        self._process = process
        self._rate = rate
        self._keep = keep
        self._data = bytearray()
        self._arrived = threading.Condition()
        self._bytes = 0
        self._lags = []  # (time, seconds by which the frames have come later than the first ones did)
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        began = None
        while chunk := self._process.stdout.read1(65536):
            now = time.monotonic()
            with self._arrived:
                self._bytes += len(chunk)
                began = now if began is None else began
                self._lags.append((now, now - began - self._bytes / 4 / self._rate))
                if self._keep:
                    self._data += chunk
                self._arrived.notify_all()

    def lag_around(self, since, until):
        """How far the card's clock had fallen behind the machine's between those times, in seconds.
        Frames reach us late by varying amounts, but seldom all of them, so the least lag is the card's."""
        with self._arrived:
            return min(lag for arrived, lag in self._lags if since <= arrived < until)

    def skip_to_now(self):
        """Forgets the frames that have arrived so far."""
        with self._arrived:
            del self._data[:len(self._data) // 4 * 4]

    def take(self, frames):
        """The next frames, as int16 with one column for each channel."""
        size = 4 * frames
        with self._arrived:
            assert self._arrived.wait_for(lambda: len(self._data) >= size, PATIENCE), "the card has stopped"
            taken = bytes(self._data[:size])
            del self._data[:size]
        return np.frombuffer(taken, "<i2").reshape(-1, 2)

    def take_when(self, frames, condition):
        """The first stretch of that length that meets the condition."""
        deadline = time.monotonic() + PATIENCE
        while not condition(stretch := self.take(frames)):
            assert time.monotonic() < deadline, "the expected sound never came"
        return stretch


class SoundCards:
    def __init__(self, cards=CARDS):
        self.rates = dict(cards)
        self._folder = Path(tempfile.mkdtemp(prefix="cards"))  # short, since it holds a socket
        self._processes = []
        self._feeders = {}
        self._server = None
        (self._folder / "alsa.conf").write_text(self._alsa_configuration())
        (self._folder / "client.conf").write_text("autospawn = no\nenable-shm = no\n")
        self.env = {
            "PULSE_SERVER": f"unix:{self._folder}/socket",
            "PULSE_CLIENTCONFIG": str(self._folder / "client.conf"),
            "PULSE_COOKIE": str(self._folder / "cookie"),
            "ALSA_CONFIG_PATH": str(self._folder / "alsa.conf"),
        }
        self.plug_in()

    def _alsa_configuration(self):
        def device(name, card, description):
            return (
                f'pcm.{name} {{ type asym  hint {{ show on  description "{description}" }}\n'
                f'  playback.pcm {{ type pulse  device "{card}" }}\n'
                f'  capture.pcm {{ type pulse  device "{card}.monitor" }} }}\n'
            )

        devices = [device(card, card, f"Virtual {card}") for card in self.rates]
        return "".join(devices) + device("default", list(self.rates)[0], "Default")

    def input(self, card):
        """The card's number as a wave device; 0 is the default device."""
        return 1 + list(self.rates).index(card)

    output = input

    def add_fixed_rate_view(self, card):
        """Adds a wave device that, like real hardware, has only the card's own rate. Returns its number."""
        with (self._folder / "alsa.conf").open("a") as file:
            file.write(f'pcm.fixed {{ type plug  hint.show on  slave {{ pcm "{card}"  rate {self.rates[card]} }} }}\n')
        return 1 + len(self.rates)

    def add_dead_view(self):
        """Adds a wave device that is listed but cannot be opened, as a card that has gone. Returns its number."""
        with (self._folder / "alsa.conf").open("a") as file:
            file.write('pcm.dead { type hw  card 29  hint { show on  description "Dead card" } }\n')
        return 1 + len(self.rates)

    def add_stalling_view(self, card):
        """Adds a device that plays into the card through a pipe which, once its first block has filled it,
        takes nothing until `release_stall()`: a card whose driver hangs. Returns its number in PortAudio."""
        pipe = self._folder / "stall"
        os.mkfifo(pipe)
        self._stall_released = threading.Event()
        threading.Thread(target=self._hold_pipe, args=(pipe,), daemon=True).start()
        with (self._folder / "alsa.conf").open("a") as file:
            file.write(f'pcm.stalling {{ type file  slave.pcm "{card}"  file "{pipe}"  format raw  hint.show on }}\n')
        return len(self.rates)

    def release_stall(self):
        self._stall_released.set()

    def _hold_pipe(self, pipe):
        """Each opening of the device opens the pipe; what is written stays in it until the stall is released."""
        while True:
            try:
                reader = open(pipe, "rb", buffering=0)
            except FileNotFoundError:  # the cards are closed
                return
            with reader:
                fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)  # as little as a pipe holds
                poller = select.poll()
                poller.register(reader, select.POLLIN)
                while True:
                    events = dict(poller.poll(100)).get(reader.fileno(), 0)
                    if events & select.POLLIN and self._stall_released.is_set():
                        reader.read(65536)
                    elif events & select.POLLHUP and not events & select.POLLIN:
                        break
                    elif events:
                        time.sleep(0.05)

    def portaudio(self, card):
        """The card's number in PortAudio, on a machine without real cards."""
        return list(self.rates).index(card)

    def _start(self, *command, **options):
        environment = {**os.environ, **self.env, "HOME": str(self._folder), "XDG_RUNTIME_DIR": str(self._folder)}
        process = subprocess.Popen(command, env=environment, stderr=subprocess.DEVNULL, **options)
        self._processes.append(process)
        return process

    def plug_in(self):
        """Starts the server, at first or after unplug."""
        modules = [f"module-native-protocol-unix auth-anonymous=1 socket={self._folder}/socket"]
        modules += [
            f"module-null-sink sink_name={card} rate={rate} channels=2 format=s16le norewinds=1"
            for card, rate in self.rates.items()
        ]
        self._server = self._start(
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
            *(f"--load={module}" for module in modules),
        )
        deadline = time.monotonic() + PATIENCE
        while self._start("pactl", "info", stdout=subprocess.DEVNULL).wait() != 0:
            assert self._server.poll() is None and time.monotonic() < deadline, "PulseAudio did not start"
            time.sleep(0.05)

    def unplug(self):
        """All cards vanish."""
        self._server.kill()
        self._server.wait()

    def remove(self, card):
        """The one card vanishes; the others stay."""
        modules = subprocess.run(["pactl", "list", "short", "modules"], env={**os.environ, **self.env},
                                 capture_output=True, text=True, check=True).stdout
        number = next(line.split()[0] for line in modules.splitlines() if f"sink_name={card} " in line)
        subprocess.run(["pactl", "unload-module", number], env={**os.environ, **self.env}, check=True)

    def freeze(self):
        """All cards stay, but none answers any more."""
        self._server.send_signal(signal.SIGSTOP)

    def thaw(self):
        self._server.send_signal(signal.SIGCONT)

    def _stream(self, program, device, card, latency_ms, **options):
        return self._start(
            program, "--raw", f"--device={device}", f"--rate={self.rates[card]}", "--channels=2", "--format=s16le",
            f"--latency-msec={latency_ms}", **options,
        )

    def feed(self, card, frames):
        """Plays the frames (one column, or two) into the card over and over, in place of what it played."""
        frames = np.asarray(frames)
        data = np.column_stack([frames, frames] if frames.ndim == 1 else frames.T).astype("<i2").tobytes()
        if card in self._feeders:
            self._feeders[card].kill()
        feeder = self._feeders[card] = self._stream("pacat", card, card, 1000, stdin=subprocess.PIPE, bufsize=0)

        def repeat():
            try:
                while True:
                    feeder.stdin.write(data)
            except OSError:
                pass  # the feeder has been ended

        threading.Thread(target=repeat, daemon=True).start()

    def listen(self, card, keep=True):
        process = self._stream("parec", f"{card}.monitor", card, 50, stdout=subprocess.PIPE)
        return Listener(process, self.rates[card], keep)

    def close(self):
        for process in self._processes:
            process.kill()
            process.wait()
        shutil.rmtree(self._folder, ignore_errors=True)


def iq_tone(rate, hz, amplitude):
    """One second of I and Q, which repeats without a seam when `hz` is whole."""
    phase = 2 * np.pi * hz * np.arange(rate) / rate
    return np.round(amplitude * np.column_stack([np.cos(phase), np.sin(phase)]))


@pytest.fixture
def soundcards():
    cards = SoundCards()
    yield cards
    cards.close()
