"""The shipped program as a whole, worked through its window as the end-to-end tests do."""
import contextlib
import os
import re
import shlex
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np

import par_files
import signals
from soundcards import SoundCards
from station import Station

RATE, AUDIO_RATE, LIVE_RATE, NARROW_RATE = 2_400_000, 48_000, 96_000, 96_000
FILE_SECONDS = 20
SPELL_SECONDS, SPELLS = 2, 5  # the best spell counts, as the peer's best run does
ROUNDS = 7  # of the program and its peer in turn

# 16384 bins, and a mixer 37.5 kHz wide.
SSB = {"First FFT bandwidth (Hz)": 300, "First mixer bandwidth reduction in powers of 2": 6}
SIMD = {**SSB, "First forward FFT version": 4}
WORKERS = {**SIMD, "First FFT no of b threads": 3}
BLANKER = {**SIMD, "Enable second FFT": 1}


def write_band(path, rate=RATE, seconds=FILE_SECONDS):
    """Noise, a few carriers, and a hundred pulses a second."""
    carriers = (signals.tone(rate, 1, hz * rate / RATE, 0.01) for hz in (-700e3, 301e3, 850e3))
    second = signals.noise(rate, 1) + sum(carriers)
    second[::rate // 100] += 0.5
    return signals.write_wav(path, rate, np.tile(second.astype(np.complex64), seconds))


class Places:
    """Which processors measure and which serve.

    The lowest `serving` processors of those the bench may use run the bench itself, and so what it starts: the X
    server, xdotool, the sound server and its streams (there is no window manager). The program and the peer run
    under taskset on the others alone: one core is the highest of them, four processors the four highest, all
    processors every one of them. Neither the program nor the peer then shares a measured processor with the
    processes that serve it.
    """

    def __init__(self, serving=1):
        mine = sorted(os.sched_getaffinity(0))
        if len(mine) < serving + 1:
            raise SystemExit(f"the bench needs {serving + 1} processors: {serving} to serve and one to measure")
        self.serving, self.measured = mine[:serving], mine[serving:]
        self.one, self.four, self.all = self.measured[-1:], self.measured[-4:], self.measured

    @contextlib.contextmanager
    def confined(self):
        """Moves every thread of the bench onto the serving processors while the block runs."""
        tasks = [int(task) for task in os.listdir("/proc/self/task")]
        before = {task: os.sched_getaffinity(task) for task in tasks}
        for task in tasks:
            os.sched_setaffinity(task, self.serving)
        try:
            yield self
        finally:
            for task, processors in before.items():
                with contextlib.suppress(OSError):
                    os.sched_setaffinity(task, processors)


def pinned(processors):
    return ["taskset", "-c", describe(processors)]


def describe(processors):
    """As taskset writes a list: runs of neighbours as ranges."""
    runs = []
    for processor in processors:
        if runs and processor == runs[-1][1] + 1:
            runs[-1][1] = processor
        else:
            runs.append([processor, processor])
    return ",".join(str(low) if low == high else f"{low}-{high}" for low, high in runs)


@contextlib.contextmanager
def new_station():
    with tempfile.TemporaryDirectory() as folder, contextlib.closing(Station(folder)) as station:
        yield station


def process_figure(station, file, name):
    return int(re.search(rf"{name}:\s*(\d+)", Path(f"/proc/{station.process.pid}/{file}").read_text())[1])


def cpu_seconds(station):
    """Of all threads, in the program and in the kernel."""
    fields = Path(f"/proc/{station.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def listen(station):
    station.wait_for_receiver()
    megabytes = float(station.wait_for_match(r"([\d.]+) Mbytes")[1])
    station.click(640, 100)
    return megabytes


@contextlib.contextmanager
def fast_playback(band, parameters, prefix=()):
    """Gives the station, the file that its audio goes to, and the total on its memory line."""
    with new_station() as station:
        station.list_recording(band, "ssb", parameters)
        station.start(prefix=prefix)
        station.keys("2")
        megabytes = listen(station)
        station.keys("w")
        station.wait_for("Enter name for audio output file")
        station.type("audio\n")
        audio = station.recordings / "audio.wav"
        station.wait_until(lambda: audio.exists() and audio.stat().st_size > AUDIO_RATE, "audio")
        station.keys("F3")
        time.sleep(1)
        yield station, audio, megabytes


def measure_playback(band, parameters, prefix=(), rate=RATE):
    """Million samples per CPU-second and per second, and resident megabytes beyond the memory line.

    The samples are counted in the audio that comes out, so only those count that passed the whole chain.
    """
    with fast_playback(band, parameters, prefix) as (station, audio, megabytes):
        readings, unsure = [], []
        for _ in range(SPELLS + 1):
            # The file is read on between the looks: at a low rate that is more than the rings hold.
            before = process_figure(station, "io", "rchar") / 4
            heard = audio.stat().st_size / 2 * rate / AUDIO_RATE
            after = process_figure(station, "io", "rchar") / 4
            readings.append((heard, (before + after) / 2, cpu_seconds(station), time.monotonic()))
            unsure.append((after - before) / 2)
            time.sleep(SPELL_SECONDS)
        extra = process_figure(station, "status", "VmHWM") * 1024e-6 - megabytes
    heard, read, cpu, wall = np.diff(readings, axis=0).T
    # At a low rate with a long first FFT the rings hold many seconds of input: the third FFT's alone keeps the
    # storage time and 5 s more, rounded up to a power of two.
    in_the_rings = 20 * rate + unsure[0] + unsure[-1]
    assert abs(heard.sum() - read.sum()) < in_the_rings, f"{read.sum()} samples were read, {heard.sum()} heard"
    return max(heard / cpu) / 1e6, max(heard / wall) / 1e6, extra


def measure_peer(command, band, buffer, prefix=()):
    output = subprocess.run([*prefix, *shlex.split(command), band, "--buffer", str(buffer)],
                            check=True, capture_output=True, text=True).stdout
    return [float(figure) for figure in re.search(r"([\d.]+) MS per CPU-second, ([\d.]+) MS/s", output).groups()]


def measure_live_load(prefix=()):
    """The share of one core, from sound card to sound card."""
    with contextlib.closing(SoundCards()) as cards, new_station() as station:
        cards.feed("antenna", signals.to_pcm(signals.noise(LIVE_RATE, 1)))
        station.env.update(cards.env)
        station.configure({
            "Rx ad device no": cards.input("antenna"), "Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2,
            "Rx ad speed": LIVE_RATE, "Rx da device no": cards.output("speaker"), "Rx min da speed": 8000,
            "Rx max da speed": 96000, "Rx min da bytes": 1, "Rx max da bytes": 2, "Rx min da channels": 1,
            "Rx max da channels": 2})
        station.set_mode_parameters("ssb", LIVE_RATE)
        station.start(prefix=prefix)
        station.keys(par_files.mode_letter("ssb").lower())
        listen(station)
        cards.listen("speaker").take_when(AUDIO_RATE, np.any)
        cpu, wall = cpu_seconds(station), time.monotonic()
        time.sleep(SPELLS * SPELL_SECONDS)
        return (cpu_seconds(station) - cpu) / (time.monotonic() - wall)


def alternated(measures, rounds):
    """Each measure's figures over `rounds` rounds, the measures taken in turn within each round, so that the
    machine's slow and fast spells fall on all of them; a measure that is None gives no figures."""
    figures = {name: [] for name, measure in measures.items() if measure}
    for _ in range(rounds):
        for name in figures:
            figures[name].append(measures[name]())
    return {name: np.array(values) for name, values in figures.items()}


def spread(values, digits=0):
    return f"{np.median(values):.{digits}f} ({np.min(values):.{digits}f}-{np.max(values):.{digits}f})"


def table(peer, rounds=ROUNDS, places=None):
    places = places or Places()
    with tempfile.TemporaryDirectory() as folder, places.confined():
        band = write_band(Path(folder) / "band.wav")
        # As many samples at the low rate, so that the peer's run is as long.
        narrow_band = write_band(Path(folder) / "narrow.wav", NARROW_RATE, FILE_SECONDS * RATE // NARROW_RATE)
        one, four, every = (pinned(processors) for processors in (places.one, places.four, places.all))
        extra_memory = []

        def ours(parameters, where, wall=False, file=band, rate=RATE):
            def measure():
                per_cpu, per_second, extra = measure_playback(file, parameters, where, rate)
                if where is one and parameters is SIMD:
                    extra_memory.append(extra)
                return per_second if wall else per_cpu
            return measure

        def theirs(where, buffer, wall=False, file=band):
            return peer and (lambda: measure_peer(peer, file, buffer, where)[1 if wall else 0])

        # The peer's run of each round serves every row of ours on the same processors and band.
        figures = alternated({
            "simd": ours(SIMD, one), "peer": theirs(one, 131072),
            "default": ours(SSB, one), "no storage": ours({**SIMD, "First FFT storage time (s)": 0}, one),
            "narrow": ours({}, one, file=narrow_band, rate=NARROW_RATE),
            "peer narrow": theirs(one, 131072, file=narrow_band),
            "four": ours(WORKERS, four, wall=True), "peer four": theirs(four, 262144, wall=True),
            "all": ours(WORKERS, every, wall=True), "peer all": theirs(every, 262144, wall=True),
        }, rounds)
        _, blanking, _ = measure_playback(band, BLANKER, one)
        live = measure_live_load(every)

    def compared(work, unit, name, peer_name):
        mine, other = figures[name], figures.get(peer_name)
        digits = 1 if np.median(mine) < 100 else 0
        return [work, f"{spread(mine, digits)} {unit}",
                *([f"{spread(other, digits)} {unit}", f"{spread(mine / other, 2)} x"] if other is not None
                  else ["", ""])]

    count = f"{len(places.all)} processors"
    return [
        ["Work", "Nivora", "Peer", "Ratio"],
        compared("SSB at 2.4 MS/s, one core, SIMD version", "MS per CPU-second", "simd", "peer"),
        compared("The same, default version", "MS per CPU-second", "default", "peer"),
        compared("The same, SIMD version, first FFT storage time 0", "MS per CPU-second", "no storage", "peer"),
        ["Storage time 0 to the default storage time, one core", "", "",
         f"{spread(figures['no storage'] / figures['simd'], 2)} x"],
        compared("SSB at 96 kS/s, one core, the mode's defaults", "MS per CPU-second", "narrow", "peer narrow"),
        compared("SSB at 2.4 MS/s on four processors, with workers", "MS/s", "four", "peer four"),
        compared(f"The same on all {count}", "MS/s", "all", "peer all"),
        ["With second FFT and blanker, one core", f"{blanking:.0f} MS/s", "real time", f"{blanking * 1e6 / RATE:.0f} x"],
        [f"Live SSB at 96 kHz, on {count}", f"{100 * live:.1f} % of one core", "", ""],
        ["Resident memory beyond the memory line", f"{np.median(extra_memory):.0f} MB", "", ""],
    ]
