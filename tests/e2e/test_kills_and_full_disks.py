"""A kill or a full disk in the middle of writing: the settings stay whole, and a recording plays up to the cut."""
import os
import random
import shutil
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

import par_files
import signals
from raw_files import Raw, is_stretch_of, record
from test_moonbounce import OWN_INFO

RATE = 48000


def random_frames(count):
    return np.random.default_rng(1).integers(-32768, 32767, (count, 2)).astype("<i2")


def whole_frames(raw_path, copy_path):
    """The recording cut to its last whole frame, as a copy."""
    data = raw_path.read_bytes()
    _, _, _, _, mode, rf_channels, ad_channels, _, flags = Raw.HEADER.unpack_from(data)
    start = Raw.HEADER.size
    if flags:
        words = np.frombuffer(data, "<i4", 10, start)
        start += 80 + int(words[7] or words[1]) * (8 * rf_channels + 4)
    unit = 9 if mode & 1 else 2 * ad_channels  # four packed words, or a frame
    copy_path.write_bytes(data[:start + (len(data) - start) // unit * unit])
    return Raw.read(copy_path)


def test_a_recording_cut_by_a_kill_plays_up_to_the_cut(make_station, tmp_path):
    source = random_frames(10 * RATE)
    recorder = make_station()
    recorder.play(Raw(RATE, source).write(tmp_path / "in.raw"), rate=RATE)
    recorder.type("scut\n")
    cut_path = recorder.recordings / "cut.raw"
    size = random.Random(15).randrange(200_000, 600_000)
    recorder.wait_until(lambda: cut_path.exists() and cut_path.stat().st_size > size, "the recording to grow")
    recorder.process.kill()
    recorder.process.wait()

    cut = whole_frames(cut_path, tmp_path / "whole.raw")
    assert len(cut.samples) * 4 > size - 4096  # what the kill took was still on its way to the disk
    assert is_stretch_of(cut.samples, np.tile(source, (2, 1)))

    player = make_station()
    player.play(shutil.copy(cut_path, tmp_path / "cut.raw"), rate=RATE)  # a list line takes a short path
    again = record(player, "again", 40_000).samples
    # The recording repeats, so one of the ends is clear of the seam where it starts over.
    assert is_stretch_of(again[:1000], cut.samples) or is_stretch_of(again[-1000:], cut.samples)


@pytest.mark.soak
def test_settings_killed_while_they_are_saved_are_whole(station):
    station.start()
    station.keys("w")
    station.wait_for("saved")
    station.quit()
    saved = (station.folder / "par_userint").read_bytes()
    chance = random.Random(15)
    ends = time.monotonic() + 60 * float(os.environ.get("NIVORA_SOAK_MINUTES", 0))
    kills = 0
    while kills < 8 or time.monotonic() < ends:
        station.start()
        station.keys("w")
        time.sleep(chance.uniform(0, 0.05))  # a random moment of the saving, not a wait for it
        station.process.kill()
        station.process.wait()
        kills += 1
        assert (station.folder / "par_userint").read_bytes() == saved, f"after {kills} kills"
    print(f"{kills} kills")


def in_small_disk(megabytes, read_only=False):
    """A command that runs the program in a memory disk of that size, which holds a copy of its folder."""
    script = ('set -e; here=$PWD; stash=$(mktemp -d); cp -a . "$stash"; '
              f'mount -t tmpfs -o size={megabytes}m tmpfs "$here"; cd "$here"; cp -a "$stash"/. .; '
              + ('mount -o remount,ro "$here"; ' if read_only else '') + 'exec "$@"')
    return ["unshare", "--map-root-user", "--mount", "sh", "-c", script, "small-disk"]


def fill(folder):
    filler = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(filler, bytes(1 << 16)):
            pass
    except OSError:  # the disk is full
        pass
    finally:
        os.close(filler)


def small_disk_or_skip(read_only=False):
    if subprocess.run(["unshare", "--map-root-user", "--mount", "true"], stderr=subprocess.DEVNULL).returncode:
        pytest.skip("this machine does not let a user mount a memory disk")
    return in_small_disk(1, read_only)


def start_spoilt(station, spoil):
    """Starts the program where files cannot be made: on a full disk, in a read-only folder, or with no
    descriptor left. Gives the working folder as the program sees it, and what undoes the spoiling."""
    if spoil == "descriptors":
        station.start()
        pid = station.process.pid
        last = max(int(name) for name in os.listdir(f"/proc/{pid}/fd"))
        subprocess.run(["prlimit", f"--pid={pid}", f"--nofile={last + 1}:"], check=True)
        return station.folder, lambda: subprocess.run(["prlimit", f"--pid={pid}", "--nofile=1024:"], check=True)
    station.start(prefix=small_disk_or_skip(read_only=spoil == "read-only"))
    disk = Path(f"/proc/{station.process.pid}/cwd")
    if spoil == "full":
        fill(disk)
    return disk, lambda: None


@pytest.mark.sanitized
@pytest.mark.parametrize("spoil, why", [("full", "No space left on device"), ("read-only", "Read-only file system"),
                                        ("descriptors", "Too many open files")])
def test_w_that_cannot_save_the_settings_says_why_and_the_program_goes_on(station, spoil, why):
    station.configure()
    folder, undo = start_spoilt(station, spoil)
    saved = (folder / "par_userint").read_bytes()

    station.keys("w")
    station.wait_for(f"par_userint could not be written: {why}.")
    station.wait_for("The old file, if any, is unchanged.")
    assert (folder / "par_userint").read_bytes() == saved
    assert not [name for name in (folder.iterdir()) if name.suffix == ".new"]
    station.keys("space")
    station.wait_for("ESC=Quit program")
    undo()
    station.quit()


def contents(folder):
    return {path.name: path.read_bytes() for path in folder.iterdir()}


CANNOT_WRITE = [("full", "No space left on device"), ("read-only", "Read-only file system")]


@pytest.mark.parametrize("spoil, why", CANNOT_WRITE)
def test_the_network_screen_that_cannot_save_says_why_and_the_program_goes_on(station, spoil, why):
    station.configure()
    keys = ["send group", "receive group", "port", "send_raw", "send_fft1", "send_fft2", "send_timf2",
            "send_baseb16", "send_baseb24", "receive_raw", "receive_fft1", "receive_baseb16", "receive_baseb24",
            "receive_timf2", "check"]
    par_files.write(station.folder / "par_network", {**dict.fromkeys(keys, 0), "port": 50000, "check": 2231122})
    folder, _ = start_spoilt(station, spoil)
    kept = contents(folder)

    station.type("n2\n-1\n127.0.0.1\n")
    station.wait_for(f"par_netsend_ip could not be written: {why}.")
    station.keys("space")
    station.wait_for("SEND address = 239.255.0.0")  # the group is as it was
    station.type("1\n50020\n")
    station.wait_for("Base port = 50020")
    station.type("0\n")
    station.wait_for(f"par_network could not be written: {why}.")
    station.wait_for("The old file, if any, is unchanged.")
    assert contents(folder) == kept
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.type("n")
    station.wait_for("Base port = 50000")  # what the file holds is what is in use
    station.quit()


@pytest.mark.parametrize("lists, refused", [
    ({"CALL3.TXT": "QX1AB,JO65,x\nQX1AB,FN20,x\n"}, "location_errors.txt"),  # one call far from itself
    ({"CALL3.TXT": "QX1AB,JO65,x\n"}, "nivora_dxdata"),
    ({}, "own_info"),
], ids=["conflicts", "database", "position"])
@pytest.mark.parametrize("spoil, why", CANNOT_WRITE)
def test_an_eme_save_that_cannot_write_names_the_file_and_the_program_goes_on(station, spoil, why, lists, refused):
    station.env["XDG_DATA_HOME"] = str(station.folder)  # the EME folder on the memory disk too
    eme = station.folder / "nivora/eme"
    eme.mkdir(parents=True)
    (eme / "own_info").write_text(OWN_INFO)
    (eme / "nivora_dxdata").write_text("1\nQX2CD         59.02 -18.04\n1\n")
    for name, text in lists.items():
        (eme / name).write_text(text)
    folder, _ = start_spoilt(station, spoil)
    kept = contents(folder / "nivora/eme")

    station.keys("m")
    station.wait_for("Press M to update, F1 for help.")
    station.keys("m")
    station.wait_for("(9 to save and exit)")
    station.keys("9")
    station.wait_for(f"{refused} could not be written: {why}.")
    station.wait_for("The old file, if any, is unchanged.")
    assert contents(folder / "nivora/eme") == kept
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.quit()


@pytest.mark.parametrize("key, name", [("s", "cut.raw"), ("w", "audio.wav")], ids=["raw", "audio"])
@pytest.mark.parametrize("spoil, why", [("full", "No space left on device: the disk is full"),
                                        ("read-only", "Read-only file system. The old file, if any, is unchanged")])
def test_a_recording_that_cannot_be_made_says_why_and_leaves_no_file(station, tmp_path, key, name, spoil, why):
    station.list_recording(signals.write_wav(tmp_path / "band.wav", 48000, signals.noise(48000, 2)))
    station.env["XDG_DATA_HOME"] = str(station.folder)  # the recordings on the memory disk too
    (station.folder / "nivora/recordings").mkdir(parents=True)
    folder, _ = start_spoilt(station, spoil)
    station.keys("2")
    station.wait_for_receiver()
    station.type(f"{key}{Path(name).stem}\n")
    station.wait_for(why)
    assert not (folder / "nivora/recordings" / name).exists()
    station.keys("space")
    station.quit()


def test_a_mode_entered_on_a_full_disk_goes_on_and_names_the_file(station, tmp_path):
    small_disk = small_disk_or_skip()
    band = signals.write_wav(tmp_path / "band.wav", 48000, signals.noise(48000, 2))
    station.play(band)
    station.quit()
    (station.folder / "rec_bg").unlink()  # so that one file must be written
    station.start(prefix=small_disk)
    disk = Path(f"/proc/{station.process.pid}/cwd")
    kept = {path.name: path.read_bytes() for path in disk.iterdir()}
    fill(disk)

    station.keys("2")
    station.wait_for_receiver()
    station.wait_for("rec_bg could not be written: No space left on device")
    assert all((disk / name).read_bytes() == content for name, content in kept.items())
    station.quit()


def test_a_screen_dump_on_a_full_disk_says_that_the_disk_is_full(station):
    station.env["XDG_DATA_HOME"] = str(station.folder)  # the recordings on the memory disk too
    station.start(prefix=small_disk_or_skip())
    fill(Path(f"/proc/{station.process.pid}/cwd"))
    station.keys("F1")
    station.wait_for("THE MAIN MENU")
    station.keys("g")
    station.wait_for("ENTER to skip.")
    station.type("shot\n")
    station.wait_for("No space left on device: the disk is full")
    station.keys("space")
    station.wait_for("ESC=Quit program")


@pytest.mark.parametrize("free, shown", [(0, "par_userint could not be written: Too many open files."),
                                         (2, "User interface setup saved")])
def test_w_with_few_descriptors_left_saves_or_says_why_before_the_audio_library_starts(station, free, shown):
    station.configure({"Native ALSA": (5 << 5) | 0x2})  # the audio library for the input, started at a key
    station.start()
    pid = station.process.pid
    last = max(int(name) for name in os.listdir(f"/proc/{pid}/fd"))
    subprocess.run(["prlimit", f"--pid={pid}", f"--nofile={last + 1 + free}:"], check=True)
    station.keys("w")
    station.wait_for(shown)
    subprocess.run(["prlimit", f"--pid={pid}", "--nofile=1024:"], check=True)
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.quit()
