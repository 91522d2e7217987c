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
ROUNDS = 5  # of the program and its peer in turn

# 16384 bins, and a mixer 37.5 kHz wide.
SSB = {"First FFT bandwidth (Hz)": 300, "First mixer bandwidth reduction in powers of 2": 6}
SIMD = {**SSB, "First forward FFT version": 4}
WORKERS = {**SIMD, "First FFT no of b threads": 3}
BLANKER = {**SIMD, "Enable second FFT": 1}


def write_band(path, rate=RATE):
    """Noise, a few carriers, and a hundred pulses a second."""
    carriers = (signals.tone(rate, 1, hz * rate / RATE, 0.01) for hz in (-700e3, 301e3, 850e3))
    second = signals.noise(rate, 1) + sum(carriers)
    second[::rate // 100] += 0.5
    return signals.write_wav(path, rate, np.tile(second.astype(np.complex64), FILE_SECONDS))


def one_core():
    return ["taskset", "-c", str(max(os.sched_getaffinity(0)))]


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


def measure_live_load():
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
        station.start()
        station.keys(par_files.mode_letter("ssb").lower())
        listen(station)
        cards.listen("speaker").take_when(AUDIO_RATE, np.any)
        cpu, wall = cpu_seconds(station), time.monotonic()
        time.sleep(SPELLS * SPELL_SECONDS)
        return (cpu_seconds(station) - cpu) / (time.monotonic() - wall)


def alternated(ours, theirs, rounds):
    """Our figure and the peer's, taken in turn for `rounds` rounds: each one's median and range, and the median
    and range of the ratio within each round, which the machine's slow and fast spells touch least."""
    pairs = []
    for _ in range(rounds):
        pairs.append((ours(), theirs() if theirs else 0))
    mine, peer = np.array(pairs).T
    return mine, peer, (mine / peer if theirs else None)


def spread(values, digits=0):
    return f"{np.median(values):.{digits}f} ({np.min(values):.{digits}f}-{np.max(values):.{digits}f})"


def table(peer, rounds=ROUNDS):
    with tempfile.TemporaryDirectory() as folder:
        band = write_band(Path(folder) / "band.wav")
        extra_memory = []

        def simd_on_one():
            figure, _, extra = measure_playback(band, SIMD, one_core())
            extra_memory.append(extra)
            return figure

        peer_on_one = peer and (lambda: measure_peer(peer, band, 131072, one_core())[0])
        peer_on_all = peer and (lambda: measure_peer(peer, band, 262144)[1])
        simd = alternated(simd_on_one, peer_on_one, rounds)
        default = alternated(lambda: measure_playback(band, SSB, one_core())[0], peer_on_one, rounds)
        on_all = alternated(lambda: measure_playback(band, WORKERS)[1], peer_on_all, rounds)
        _, blanking, _ = measure_playback(band, BLANKER, one_core())
        narrow_band = write_band(Path(folder) / "narrow.wav", NARROW_RATE)
        narrow, _, _ = measure_playback(narrow_band, {}, one_core(), NARROW_RATE)

    def compared(work, unit, figures):
        ours, theirs, ratio = figures
        return [work, f"{spread(ours)} {unit}",
                *([f"{spread(theirs)} {unit}", f"{spread(ratio, 2)} x"] if ratio is not None else ["", ""])]

    return [
        ["Work", "Nivora", "Peer", "Ratio"],
        compared("SSB at 2.4 MS/s, one core, SIMD version", "MS per CPU-second", simd),
        compared("The same, default version", "MS per CPU-second", default),
        compared("The same on all cores, with workers", "MS/s", on_all),
        ["SSB at 96 kS/s, one core, the mode's defaults", f"{narrow:.1f} MS per CPU-second", "", ""],
        ["With second FFT and blanker, one core", f"{blanking:.0f} MS/s", "real time", f"{blanking * 1e6 / RATE:.0f} x"],
        ["Live SSB at 96 kHz", f"{100 * measure_live_load():.1f} % of one core", "", ""],
        ["Resident memory beyond the memory line", f"{np.median(extra_memory):.0f} MB", "", ""],
    ]
