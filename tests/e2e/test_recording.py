"""Recordings in and out of the real program."""
import os
import re
import struct
import subprocess
import wave
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest
import scipy.signal

import signals
from raw_files import DWORD, IQ, Raw, filter_block, iq_block, is_stretch_of, pack18, record, unpack18


YELLOW, LIGHT_RED = (252, 252, 84), (252, 84, 84)


def random_frames(count, dtype="<i2"):
    limits = np.iinfo(dtype)
    return np.random.default_rng(1).integers(limits.min, limits.max, (count, 2)).astype(dtype)


def back_to_menu(station):
    station.type("xx")
    station.wait_for("ESC=Quit program")


def test_wav_files_of_every_width_reach_the_input_ring(station, tmp_path):
    station.start()
    for bits, encoding, dtype, to_ring in [
        (8, "unsigned", "u1", lambda b: (256 * b.astype(int) - 32640).astype("<i2")),
        (16, "signed", "<i2", lambda s: s),
        (24, "signed", "V3", lambda v: np.insert(v.view("u1").reshape(-1, 3), 0, 0, axis=1).view("<i4")),
        (32, "signed", "<i4", lambda s: s),
        (32, "float", "<f4", lambda f: np.clip(f.astype(float) * 2**31, -2**31, 2**31 - 1).astype("<i4")),
    ]:
        name = f"{encoding}{bits}"
        wav = tmp_path / f"{name}.wav"
        subprocess.run(["sox", "-n", "-r", "96000", "-c", "2", "-b", str(bits), "-e", encoding,
                        "-t", "wav" if encoding == "float" else "wavpcm", wav,
                        "synth", "30", "sine", "10000", "0", "25", "sine", "10000", "0", "0",  # I leads: +10 kHz
                        "synth", "30", "noise", "mix", "noise", "mix"], check=True)
        expected = to_ring(np.frombuffer(wav.read_bytes()[-30 * 96000 * bits // 4:], dtype)).reshape(-1, 2)
        if bits > 16:
            expected = unpack18(pack18(expected)).reshape(-1, 2)

        station.list_recording(wav, rate=96000)
        station.keys("2")
        station.wait_for_receiver()
        raw = record(station, name, 40_000)
        assert (raw.format_word, raw.rate, raw.mode) == (-2, 96000, IQ | (DWORD if bits > 16 else 0))
        assert is_stretch_of(raw.samples, expected), name
        points = raw.samples[:4096].astype(float) @ [1, 1j]
        assert len(points) == 4096
        assert abs(np.argmax(np.abs(np.fft.fft(points))) * 96000 / 4096 - 10000) <= 96000 / 4096, name
        back_to_menu(station)


@pytest.mark.parametrize("direction", [1, -1])
def test_a_correction_that_came_with_a_recording_passes_into_the_next(station, tmp_path, direction):
    bins = np.linspace(-1, 1, 1024, endpoint=False)
    desired = np.clip(10 * (0.95 - np.abs(bins)), 0, 1)
    response = desired * (1 + 0.2 * bins) * np.exp(2j * bins)
    source = Raw(48000, random_frames(480_000), direction=direction, filter_block=filter_block(48000, response, desired))
    (station.folder / "dsp_ssb_corr").write_bytes(filter_block(48000, desired, desired))  # not the one in use
    station.play(source.write(tmp_path / "in.raw"), rate=48000)

    copy = record(station, "copy")
    assert (copy.center_mhz, copy.direction) == (144.1, direction) and 3600 <= copy.start_time < 3611
    stored = np.frombuffer(copy.filter_block, "<c8", 1024, 40)
    scale = np.linalg.norm(response) / np.linalg.norm(stored)
    assert np.abs(scale * stored - response).max() < 1e-4  # installing it has smoothed it a little


PASSBAND = np.clip(10 * (0.95 - np.abs(np.linspace(-1, 1, 1024, endpoint=False))), 0, 1)


@pytest.mark.parametrize("corrections, own_file, shown", [
    ({"filter_block": filter_block(96000, PASSBAND, PASSBAND)}, None,
     "The filter calibration inside the recording is damaged, or was not made"),
    ({"iq_block": iq_block(48000, 2)}, None, "An I/Q calibration has a header that is cut short or, in a recording,"),
    ({}, filter_block(48000, np.zeros(1024), np.zeros(1024)), "The passband of the filter calibration is too narrow"),
], ids=["recording's filter for another rate", "recording's balance for two channels", "a file of zeros"])
def test_a_correction_that_cannot_be_used_ends_only_the_run(station, tmp_path, corrections, own_file, shown):
    if own_file:
        (station.folder / "dsp_ssb_corr").write_bytes(own_file)
    station.list_recording(Raw(48000, random_frames(96_000), **corrections).write(tmp_path / "in.raw"), rate=48000)
    station.start()
    station.keys("1")
    station.wait_for(shown)
    station.keys("space")
    station.wait_for("ESC=Quit program")
    if own_file:
        assert (station.folder / "dsp_ssb_corr").read_bytes() == own_file


def test_the_converter_makes_a_wav_file_that_others_can_read(station, tmp_path):
    frames = random_frames(10_002, "<i4")
    Raw(96000, frames, direction=-1).write(tmp_path / "in.raw")
    station.start()
    station.type("5/no/such.raw\n")
    station.wait_for("Could not find /no/such.raw")
    station.type(f" {tmp_path}/in.raw\n")
    station.wait_for("The input file uses 18 significant bits")
    station.type("yout\n")
    station.wait_for("Conversion successful.")

    decoded = subprocess.check_output(["sox", station.recordings / "out.wav", "-t", "s32", "-"])
    expected = unpack18(pack18(frames)).reshape(-1, 2)[:, ::-1] & ~0xff
    assert np.array_equal(np.frombuffer(decoded, "<i4").reshape(-1, 2), expected)

    # A name as S was given it finds the recording where S put it.
    (station.recordings / "kept.raw").write_bytes((tmp_path / "in.raw").read_bytes())
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.type("5kept\n")
    station.wait_for("The input file uses 18 significant bits")


def test_the_time_editor_moves_the_playback(station, tmp_path):
    index = np.arange(120 * 8000)
    frames = np.column_stack([index // 8000, index % 8000]).astype("<i2")  # every frame tells its time
    path = Raw(8000, frames, start_time=3 * 86400 - 60).write(tmp_path / "in.raw")
    station.play(path, rate=8000)
    station.keys("f")
    station.wait_for("(X to return)")
    station.keys("x")  # at once, not into the field
    station.wait_for_absence("(X to return)")
    station.keys("f")
    for text in ("Day since Epoch=2", "File starts at: 23.59.00", "ends at: 24.01.00"):
        station.wait_for(text)
    station.type("00.01.00\n")
    station.wait_for("ERROR")
    station.type(" 00.00.30\n00.00.32\n")

    played = record(station, "stretch", 3 * 8000 * 4).samples
    played = played @ [8000, 1]
    half_block = 128
    assert abs(played.min() - 90 * 8000) <= half_block and abs(played.max() + 1 - 92 * 8000) <= half_block


@pytest.mark.parametrize("dtype, shift", [("<i2", 0), ("<i4", 16)], ids=["16 bits", "18 bits packed"])
def test_a_recording_played_again_and_again_goes_round_within_a_block_with_nothing_lost_or_put_between(
        station, tmp_path, dtype, shift):
    index = np.arange(3 * 8000 + 122)  # no whole number of input blocks
    frames = np.column_stack([index // 8000, index % 8000])  # every frame tells its place
    station.play(Raw(8000, (frames << shift).astype(dtype)).write(tmp_path / "in.raw"), rate=8000)
    played = record(station, "rounds", np.dtype(dtype).itemsize * 2 * len(frames) * 5 // 2).samples >> shift
    assert len(played) > 2 * len(frames)
    assert is_stretch_of(played, np.tile(frames, (len(played) // len(frames) + 2, 1)))


def test_bad_lists_and_files_get_their_message_and_change_nothing(station, tmp_path):
    good = Raw(48000, random_frames(48000)).write(tmp_path / "good.raw")
    cut = tmp_path / "cut.raw"
    cut.write_bytes(good.read_bytes()[:30])
    station.start()
    for name, text, key, message in [
        ("adfile", "\n \n", "3", "THE LIST OF RAW FILES"),
        ("adwav", "x" * 101, "2", "THE LIST OF WAV FILES"),
        ("adfile", f"{cut}\n", "1", "File corrupted."),
        ("adfile", f"{tmp_path}\n", "1", "Is a directory"),
        ("adfile", f"{tmp_path}/gone.raw\n", "1", "Could not find"),
        ("adwav", f"{good}\n", "2", "Error in .wav file header [1]"),
    ]:
        (station.folder / name).write_text(text)
        station.keys(key)
        station.wait_for(message)
        station.keys("space")
        station.wait_for("Hardware disabled")

    before = cut.read_bytes()
    station.set_mode_parameters("cw", 48000)
    (station.folder / "adfile").write_text(f"{cut}\r\n\r\n{good} {cut}\r\n")
    station.type("31\nbn0\n0\n")
    station.wait_for_receiver()
    station.wait_until(lambda: "Rxfi" not in station.threads(), "the end of the recording")
    station.keys("x")
    station.wait_for("Current parameters (file: par_cw)")
    assert cut.read_bytes() == before


def wav_with(rate, chunks=b""):
    """A 16-bit stereo WAV file of silence, with `chunks` between its format and its samples."""
    def chunk(tag, content):
        return tag + struct.pack("<I", len(content)) + content
    form = struct.pack("<HHIIHH", 1, 2, rate, rate * 4 & 0xFFFFFFFF, 4, 16)
    body = b"WAVE" + chunk(b"fmt ", form) + chunks + chunk(b"data", bytes(4 * 4800))
    return chunk(b"RIFF", body)


def auxi(hz):
    xml = f'<?xml version="1.0"?><a RadioCenterFreq="{hz}" CurrentTimeUTC="31-12-2020 01:02:03"/>'
    content = xml.encode("utf-16-le")
    return b"auxi" + struct.pack("<I", len(content)) + content


def test_a_recording_that_no_input_can_have_is_refused_by_name_and_a_fast_one_plays(station, tmp_path):
    frames = random_frames(4800)
    cases = [
        (Raw(2**31 - 1, frames), "says its sampling rate is 2147483647 Hz."),
        (wav_with(2**31 - 1), "says its sampling rate is 2147483647 Hz."),
        (Raw(96000, frames, center_mhz=1e300), "says its centre frequency is 1e+300 MHz."),
        (wav_with(96000, auxi(9223372036854775807)), "says its centre frequency is 9.22337e+12 MHz."),
    ]
    station.start()
    for number, (recording, message) in enumerate(cases):
        if isinstance(recording, Raw):
            path = recording.write(tmp_path / f"{number}.raw")
        else:
            path = tmp_path / f"{number}.wav"
            path.write_bytes(recording)
        station.list_recording(path, rate=96000)  # with a parameter file of its own
        station.keys("2" if path.suffix == ".wav" else "1")
        station.wait_for(message)
        station.wait_for(f"The recording {path}")
        station.keys("space")
        station.wait_for("ESC=Quit program")
    fast = Raw(200_000_000, random_frames(200_000), center_mhz=-300_000).write(tmp_path / "fast.raw")
    station.list_recording(fast, rate=200_000_000)
    station.keys("1")
    station.wait_for_receiver()


def test_an_audio_recording_that_is_left_running_gets_its_true_length(station, tmp_path):
    station.play(signals.write_wav(tmp_path / "in.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5)))
    station.click(656, 100)
    station.type("waudio\n")
    path = station.recordings / "audio.wav"
    station.wait_until(lambda: path.exists() and path.stat().st_size > 50_000, "the recording to grow")
    station.keys("Escape")
    assert station.exit_status() == 0
    data = path.read_bytes()
    assert [int.from_bytes(data[at:at + 4], "little") for at in (4, 40)] == [len(data) - 8, len(data) - 44]
    with wave.open(str(path)) as file:
        assert file.getnframes() * file.getnchannels() * file.getsampwidth() == len(data) - 44
        assert len(file.readframes(file.getnframes())) == len(data) - 44


@pytest.mark.parametrize("second_fft", [0, 1])
def test_fast_playback_with_the_afc_on_reaches_the_end(station, tmp_path, second_fft):
    seconds, rate = 30, 48000
    band = signals.tone(rate, seconds, 700) + signals.noise(rate, seconds)
    station.play(signals.write_wav(tmp_path / "in.wav", rate, band), "wcw",
                 {"Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150, "Enable second FFT": second_fft},
                 repeat=False)
    station.click(656, 100)
    station.type("waudio\n")
    audio = station.recordings / "audio.wav"
    station.wait_until(audio.exists, "the audio recording")
    station.keys("F3")
    # What reaches the loudspeaker has passed every stage; all but the last moments of the recording must.
    station.wait_until(lambda: audio.stat().st_size > 2 * rate * (seconds - 2), "the end of the recording",
                       patience=seconds - 5)
    station.keys("x")
    station.wait_for("Current parameters (file: rec)")


def test_a_playback_without_repeat_says_that_it_has_ended(station, tmp_path):
    rate = 48000
    band = signals.tone(rate, 0.5, 700) + signals.noise(rate, 0.5)
    station.play(signals.write_wav(tmp_path / "short.wav", rate, band), "cw", repeat=False)
    station.wait_for("PLAYBACK ENDED: X leaves the run")
    station.keys("x")
    station.wait_for("Current parameters (file: rec)")


def lamps(station, colour):
    """The 6 x 6 squares of the colour on the screen."""
    inside = np.pad((station.screen().pixels == colour).all(axis=2), ((1, 0), (1, 0))).cumsum(0).cumsum(1)
    return np.count_nonzero(inside[6:, 6:] - inside[:-6, 6:] - inside[6:, :-6] + inside[:-6, :-6] == 36)


def bytes_read(station):
    return int(re.search(r"rchar:\s*(\d+)", Path(f"/proc/{station.process.pid}/io").read_text())[1])


def pause_and_go_fast(station):
    """Shift+F3 and F3, as the manual starts a fast playback; the lamps show that the keys are served."""
    for key, colour in [("shift+F3", YELLOW), ("F3", LIGHT_RED)]:
        dark = lamps(station, colour)
        station.keys(key)
        station.wait_until(lambda: lamps(station, colour) > dark, f"the lamp of {key}")


def record_to_the_end(station, x, before_recording=lambda: None):
    """Clicks the frequency at `x`, records the audio with W, goes on with Shift+F3 until the recording has
    played out, leaves the run and the program, and returns the audio file."""
    station.click(x, 100)
    before_recording()
    station.type("waudio\n")
    audio = station.recordings / "audio.wav"
    station.wait_until(audio.exists, "the audio recording")
    station.keys("shift+F3")
    station.wait_until(lambda: "Rxfi" not in station.threads(), "the end of the recording")
    station.keys("x")
    station.wait_for("Current parameters (file: rec)")
    station.quit()
    return audio


def fast_playback_audio(station, path, mode, settings, played=0):
    """Plays `path` in fast mode from its start, records what is heard, and returns the recorded file's bytes.
    Held by the pause, the chain starts on the first transform in store, and the store holds the whole file.
    The pause comes once the program has read `played` bytes more of the file at its own speed."""
    station.play(path, mode, {"First FFT storage time (s)": 60, **settings}, repeat=False)
    if played:
        start = bytes_read(station)
        station.wait_until(lambda: bytes_read(station) > start + played, "the playback to go on")
    pause_and_go_fast(station)
    return record_to_the_end(station, 656).read_bytes()


def differing_samples(first, second):
    """Where two recordings of 16-bit audio part, and in how many samples they differ."""
    a, b = (np.frombuffer(data[44:len(data) - len(data) % 2], "<i2") for data in (first, second))
    length = min(len(a), len(b))
    differ = np.flatnonzero(a[:length] != b[:length])
    return (int(differ[0]) if len(differ) else length, len(differ) + abs(len(a) - len(b)))


@pytest.mark.parametrize("mode, settings", [
    ("wcw", {}), ("wcw", {"Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150}), ("wcw", {"Enable second FFT": 1}),
    ("ssb", {}),  # with its AGC on, which revises its levels
], ids=["plain", "AFC", "second FFT", "SSB"])
def test_two_fast_playbacks_of_a_file_give_the_same_audio(make_station, tmp_path, mode, settings):
    rate, seconds = 48000, 12
    keyed = np.sin(2 * np.pi * 0.7 * np.arange(rate * seconds) / rate) > 0  # works the AGC
    band = signals.tone(rate, seconds, 700) * keyed + signals.tone(rate, seconds, 1900, 0.02) + signals.noise(
        rate, seconds, 3e-3)
    path = signals.write_wav(tmp_path / "in.wav", rate, band)
    first, second = (fast_playback_audio(make_station(), path, mode, settings) for _ in range(2))
    assert len(first) > 2 * rate * seconds  # the whole recording, and what the chain held at its end
    assert first == second, "parted at sample %d, %d samples differ" % differing_samples(first, second)


def test_a_fast_playback_paused_late_goes_back_to_the_recordings_start_as_one_paused_at_once(make_station, tmp_path):
    # The first FFT's ring keeps the whole storage time for the start of a fast playback, with no AFC to
    # need it either.
    rate, seconds = 48000, 12
    band = signals.tone(rate, seconds, 700) + signals.noise(rate, seconds, 3e-3)
    path = signals.write_wav(tmp_path / "in.wav", rate, band)
    at_once = fast_playback_audio(make_station(), path, "ssb", {})
    late = fast_playback_audio(make_station(), path, "ssb", {}, played=path.stat().st_size * 4 // seconds)
    assert at_once == late, "parted at sample %d, %d samples differ" % differing_samples(at_once, late)


def screens_defaults(station, path, mode):
    """The mode's parameters as its screens give them for the recording, passed with X."""
    station.list_recording(path, mode, repeat=False)
    rec = station.folder / "rec"
    rec.write_text(rec.read_text().splitlines()[0] + "\n")  # the answers only
    station.start()
    station.keys("2")
    station.wait_for("Press any key")
    station.keys("space")
    station.wait_for("Enter = CONTINUE")
    station.keys("x")
    station.wait_for_receiver()
    station.quit()
    return rec.read_text()


def thread_times(station, names=("Ndsp", "RxDA")):
    """The state and the processor time of the narrowband and output threads."""
    times = {}
    for task in Path(f"/proc/{station.process.pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            fields = (task / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:  # it has just ended
            continue
        if name in names:
            times[name] = (fields[0], int(fields[11]) + int(fields[12]))
    return times


def await_resting_chain(station, looks=4):
    """Until the narrowband and output threads have neither run nor used the processor for a few looks: they
    have done what they can with what the chain holds."""
    station.wait_until(lambda: "Ndsp" in station.threads(), "the narrowband thread")
    seen = []

    def resting():
        seen.append(thread_times(station))
        last = seen[-looks:]
        return len(last) == looks and all(times == last[0] for times in last) and all(
            state != "R" for state, _ in last[0].values())
    station.wait_until(resting, "the chain to rest")


def documented_fast_playback(station, path, parameters, cpu, slow_hand):
    """docs/recording.md's sequence, with the program and its display on processor `cpu`. A slow hand starts
    the audio recording only once the chain has done all it can while paused."""
    os.sched_setaffinity(station.display.pid, {cpu})
    station.list_recording(path, repeat=False)
    (station.folder / "rec").write_text(parameters)
    station.start(prefix=("taskset", "-c", str(cpu)))
    before = bytes_read(station)
    station.keys("2")
    station.wait_for_receiver()
    pause_and_go_fast(station)
    read_when_paused = bytes_read(station) - before
    audio = record_to_the_end(station, 656, lambda: await_resting_chain(station) if slow_hand else None)
    return audio.read_bytes(), read_when_paused


@pytest.mark.parametrize("mode, settings", [
    ("cw", {}), ("wcw", {}), ("ssb", {}), ("fm", {}), ("am", {}),
    ("cw", {"Enable AFC/SPUR/DECODE": 1}), ("ssb", {"Enable second FFT": 1}),
], ids=["CW", "weak CW with its AFC", "SSB", "FM", "AM", "CW with AFC", "SSB with second FFT"])
def test_three_documented_fast_playbacks_on_one_processor_with_the_screens_defaults_give_the_same_audio(
        make_station, tmp_path, mode, settings):
    rate, seconds = 48000, 12
    keyed = np.sin(2 * np.pi * 0.7 * np.arange(rate * seconds) / rate) > 0
    band = signals.tone(rate, seconds, 700) * keyed + signals.tone(rate, seconds, 1900, 0.02) + signals.noise(
        rate, seconds, 3e-3)
    path = signals.write_wav(tmp_path / "in.wav", rate, band)
    parameters = screens_defaults(make_station(), path, mode)
    for key, value in settings.items():
        parameters, count = re.subn(rf"(?m)^{re.escape(key)} *\[.*\]$", f"{key} [{value}]", parameters)
        assert count == 1
    cpu = max(os.sched_getaffinity(0))
    stations = [make_station() for _ in range(3)]
    with ThreadPoolExecutor(len(stations)) as pool:
        audio, read = zip(*pool.map(lambda station, slow: documented_fast_playback(station, path, parameters, cpu, slow),
                                    stations, [False, True, True]))
    assert len(audio[0]) > 2 * rate * seconds
    # A pause that comes after the storage time has passed cannot start the receiver on the first transform.
    paused_at = "the pauses came after %s s of the recording" % [f"{n * seconds / path.stat().st_size:.2f}" for n in read]
    for other in audio[1:]:
        assert other == audio[0], "parted at sample %d, %d samples differ; " % differing_samples(audio[0], other) + paused_at


@pytest.mark.parametrize("workers", [0, 3], ids=["one thread", "workers"])
def test_a_fast_playback_at_a_high_rate_gives_the_whole_recording(make_station, tmp_path, workers):
    # At this rate the chain holds a good part of a second when the file ends; none of it may be lost.
    rate, seconds = 2_400_000, 3
    band = signals.tone(rate, seconds, 700) + signals.noise(rate, seconds, 3e-3)
    path = signals.write_wav(tmp_path / "in.wav", rate, band.astype(np.complex64))
    settings = {"First FFT bandwidth (Hz)": 300, "First mixer bandwidth reduction in powers of 2": 6,
                "First forward FFT version": 4, "First FFT no of b threads": workers}
    first, second = (fast_playback_audio(make_station(), path, "ssb", settings) for _ in range(2))
    audio_rate = struct.unpack_from("<I", first, 24)[0]
    assert len(first) > 44 + 2 * audio_rate * seconds, "the recording's end is missing"
    assert first == second, "parted at sample %d, %d samples differ" % differing_samples(first, second)


def peak_frequencies(samples, rate, seconds=0.1):
    """The strongest frequency of each stretch of audio that holds more than a tenth of the loudest one's power."""
    size = round(rate * seconds)
    blocks = samples[:len(samples) // size * size].reshape(-1, size) * np.hanning(size)
    spectra = np.abs(np.fft.rfft(blocks, axis=1)) ** 2
    power = spectra.sum(axis=1)
    loud = power > 0.1 * power.max()
    return np.fft.rfftfreq(size, 1 / rate)[spectra.argmax(axis=1)[loud]]


def test_a_retune_in_fast_playback_records_no_stretch_twice(station, tmp_path):
    # A tone that rises through the passband: each moment of the recording is heard at a pitch of its own.
    rate, seconds = 48000, 12
    t = np.arange(rate * seconds) / rate
    sweep = 0.1 * np.exp(2j * np.pi * (5400 * t + 1400 / (2 * seconds) * t**2))
    path = signals.write_wav(tmp_path / "in.wav", rate, sweep + signals.noise(rate, seconds, 3e-3))
    station.play(path, "ssb", {"First FFT storage time (s)": 60}, repeat=False)
    station.click(656, 100)
    station.type("waudio\n")
    audio = station.recordings / "audio.wav"
    # Two seconds of the recording are heard and recorded as it plays; the store still holds them when the
    # listening frequency is chosen again in fast playback, and the recording must go on from there.
    station.wait_until(lambda: audio.exists() and audio.stat().st_size > 44 + 2 * rate * 2, "two seconds of audio")
    for key, colour in [("shift+F3", YELLOW), ("F3", LIGHT_RED)]:
        dark = lamps(station, colour)
        station.keys(key)
        station.wait_until(lambda: lamps(station, colour) > dark, f"the lamp of {key}")
    station.click(656, 100)
    station.keys("shift+F3")
    station.wait_until(lambda: "Rxfi" not in station.threads(), "the end of the recording")
    station.keys("x")
    station.wait_for("Current parameters (file: rec)")
    station.quit()
    _, samples = signals.read_wav(audio)
    pitch = peak_frequencies(samples[:, 0].astype(float), rate)
    assert len(pitch) > 10 * seconds / 2
    steps = np.diff(pitch)
    rising = np.median(steps) > 0
    backwards = np.flatnonzero((-steps if rising else steps) > 100)
    assert not len(backwards), "the pitch goes back from %.0f to %.0f Hz" % tuple(pitch[backwards[0]:][:2])



def instantaneous_pitch(samples, rate):
    """The frequency of a single tone at every sample, in Hz, from the phase of its analytic signal, over a
    millisecond."""
    phase = np.unwrap(np.angle(scipy.signal.hilbert(samples)))
    span = rate // 1000
    return np.convolve(np.diff(phase) * rate / (2 * np.pi), np.ones(span) / span, "same")


@pytest.mark.parametrize("second_fft", [0, 1])
def test_a_recording_played_at_its_own_speed_is_heard_whole_and_at_its_pace(station, tmp_path, second_fft):
    # A tone that falls through the passband as heard: a lost or a doubled stretch breaks its phase, and
    # audio that comes faster or slower than the recording plays shows in how fast the pitch moves.
    rate, seconds, rise = 48000, 12, 1400
    t = np.arange(rate * seconds) / rate
    sweep = 0.1 * np.exp(2j * np.pi * (5400 * t + rise / (2 * seconds) * t**2))
    path = signals.write_wav(tmp_path / "in.wav", rate, sweep + signals.noise(rate, seconds, 3e-3))
    station.play(path, "ssb", {"Enable second FFT": second_fft}, repeat=False)
    station.click(656, 100)
    station.type("waudio\n")
    audio = station.recordings / "audio.wav"
    station.wait_until(audio.exists, "the audio recording")
    station.wait_until(lambda: "Rxfi" not in station.threads(), "the end of the recording", patience=seconds + 10)
    station.keys("x")
    station.wait_for("Current parameters (file: rec)")
    station.quit()
    audio_rate, samples = signals.read_wav(audio)
    heard = samples[:, 0].astype(float)
    assert len(heard) > audio_rate, "hardly any audio"
    level = np.abs(scipy.signal.hilbert(heard))
    loud = np.flatnonzero(level > 0.3 * np.median(level))
    edge = audio_rate // 20  # where the tone comes and goes
    at = np.arange(loud[0] + edge, loud[-1] - edge)
    pitch = instantaneous_pitch(heard, audio_rate)[at]
    slope, offset = np.polyfit(at / audio_rate, pitch, 1)
    assert abs(abs(slope) / (rise / seconds) - 1) < 0.005, "the pitch moves by %.1f Hz/s" % slope
    off_line = np.abs(pitch - (slope * at / audio_rate + offset))
    assert off_line.max() < 60, "the tone breaks at %.3f s of the audio" % (at[off_line.argmax()] / audio_rate)
    heard_stretch = (len(at) + 2 * edge) / audio_rate
    assert heard_stretch > seconds - 0.5, "only %.2f s of the recording are heard" % heard_stretch
    assert len(heard) / audio_rate - heard_stretch < 0.5, "the audio holds more than the recording"
