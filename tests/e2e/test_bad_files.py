"""Files that are damaged or cannot be read: the program names the file and its fault, and nothing is lost."""
import os
import re
import subprocess

import pytest

import signals


@pytest.fixture
def band(tmp_path):
    return signals.write_wav(tmp_path / "band.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5))


def with_line(text, key, value):
    return re.sub(rf"^{re.escape(key)} \[[^\]\n]*\]", f"{key} [{value}]", text, count=1, flags=re.M)


@pytest.mark.parametrize("damage, fault", [
    (lambda text: with_line(text, "AGC attack", 10), r"rec_bg: line \d+ \(AGC attack\) is outside its limits"),
    (lambda text: with_line(text, "BFO freq", "nan"), r"rec_bg: line \d+ \(BFO freq\) is wrong"),
    (lambda text: with_line(text, "Filter shift", "20junk"), r"rec_bg: line \d+ \(Filter shift\) is wrong"),
    (lambda text: text[:len(text) // 2], r"rec_bg: line \d+ \(.*\) is (wrong|missing)"),
    (lambda text: "", r"rec_bg: line 1 \(ytop\) is missing"),
], ids=["past its limit", "not a number", "not whole", "cut", "empty"])
def test_a_damaged_window_file_is_named_on_the_screen_and_kept(station, band, damage, fault):
    station.play(band)
    station.quit()
    damaged = damage((station.folder / "rec_bg").read_text())
    (station.folder / "rec_bg").write_text(damaged)

    station.start()
    station.keys("2")
    station.wait_for_receiver()
    station.wait_for_match(fault)
    station.quit()
    assert (station.folder / "rec_bg").read_text() == damaged


@pytest.mark.parametrize("damage", [
    lambda path: path.write_bytes(b"\x00junk with no line\xff\n"),
    lambda path: os.truncate(path, 1 << 30),
    lambda path: path.write_bytes(b""),
], ids=["junk", "1 GiB", "empty"])
def test_a_frequency_window_file_with_no_sound_line_waits_for_the_first_change(station, band, damage):
    station.list_recording(band)
    path = station.folder / "rec_fg"
    path.touch()
    damage(path)
    before = (path.stat().st_size, path.read_bytes()[:4096])
    station.start()
    station.keys("2")
    station.wait_for_receiver()
    station.wait_for_match(r"rec_fg: .*defaults used until you change it")
    station.quit()
    assert (path.stat().st_size, path.read_bytes()[:4096]) == before


def test_a_window_file_that_cannot_be_read_is_named_and_left_alone(station, band):
    station.play(band)
    station.quit()
    (station.folder / "rec_bg").unlink()
    (station.folder / "rec_bg").mkdir()  # in place of the file: root cannot read it either

    station.start()
    station.keys("2")
    station.wait_for_receiver()
    station.wait_for("rec_bg: Is a directory; defaults used, file left alone")
    station.quit()
    assert (station.folder / "rec_bg").is_dir()


def test_a_parameter_file_that_cannot_be_read_is_named_and_left_alone(station, band):
    station.list_recording(band)
    (station.folder / "rec").unlink()
    (station.folder / "rec").mkdir()

    station.start()
    station.keys("2")
    station.wait_for("rec could not be read: Is a directory. It is left as it is")
    station.quit()
    assert (station.folder / "rec").is_dir()


def test_a_mode_file_that_cannot_be_read_is_named_and_left_alone(station, band):
    (station.folder / "adwav").write_text(f"{band}\n")  # no file of its own: the mode's parameters
    (station.folder / "par_ssb").mkdir()
    station.start()
    station.keys("2")
    station.wait_for("Select Rx mode")
    station.type("dyn0\n0\n")
    station.wait_for("par_ssb could not be read: Is a directory. It is left as it is")
    station.quit()
    assert (station.folder / "par_ssb").is_dir()


@pytest.mark.parametrize("make, why", [(lambda path: path.mkdir(), "Is a directory"),
                                       (lambda path: os.mkfifo(path), "Not a regular file")],
                         ids=["a folder", "a pipe that nobody writes"])
def test_a_recording_or_list_that_cannot_be_read_says_why(station, make, why):
    make(station.folder / "gone.wav")
    (station.folder / "adwav").write_text("gone.wav rec\n")
    station.start()
    station.keys("2")
    station.wait_for(f"Could not read gone.wav: {why}")
    station.keys("space")
    station.wait_for("ESC=Quit program")

    (station.folder / "adwav").unlink()
    (station.folder / "adwav").mkdir()
    station.keys("2")
    station.wait_for("Could not read adwav: Is a directory")
    station.keys("space")
    station.wait_for("ESC=Quit program")


def test_a_setup_file_that_cannot_be_read_is_named_and_not_saved_over(station):
    (station.folder / "par_userint").mkdir()
    station.start("N\nmaybe\nY\n499\n1026\n768\n")
    assert "Setup file par_userint could not be read: Is a directory" in station.console
    assert "WELCOME" not in station.console
    station.keys("w")
    station.wait_for("par_userint could not be read in this run, and is not replaced")
    station.keys("space")
    station.quit()
    assert (station.folder / "par_userint").is_dir()


@pytest.mark.parametrize("mode, saved", [(0o444, False), (0o400, False), (0o600, True), (0o640, True)])
def test_w_keeps_the_mode_of_the_setup_file_and_refuses_a_read_only_one(station, mode, saved):
    station.configure()
    userint = station.folder / "par_userint"
    userint.chmod(mode)
    before = userint.read_bytes()
    station.start()
    station.keys("w")
    station.wait_for("User interface setup saved" if saved else "par_userint is read-only, and is not replaced")
    station.keys("space")
    station.quit()
    assert userint.stat().st_mode & 0o777 == mode
    assert (userint.read_bytes() != before) == saved  # a new trailer and every field written out


def test_drafts_left_by_kills_are_removed_at_the_next_save(station, band):
    station.list_recording(band)
    ended = subprocess.run(["sh", "-c", "echo $$"], check=True, text=True, stdout=subprocess.PIPE).stdout.strip()
    drafts = [station.folder / name for name in (f"par_userint.{ended}.new", f"rec_wg.{ended}.new",
                                                  f"rec_bg.{ended}.2.new")]
    # Not drafts, or those of a process that still runs: another instance in this folder.
    kept = [station.folder / name for name in ("rec_wg.notes.new", f"rec_bg.{os.getpid()}.new")]
    for path in [*drafts, *kept]:
        path.write_text("left by a kill")
    station.start()
    station.keys("w")
    station.wait_for("User interface setup saved")
    station.keys("space", "2")
    station.wait_for_receiver()
    station.wait_until(lambda: not any(path.exists() for path in drafts), "the drafts to go")
    station.quit()
    assert all(path.exists() for path in kept)


NOBODY = 65534
FOREIGN_LINK = "A link of another user, in a folder that others may write"


def plant_links(station, tmp_path, names):
    """A working folder that everyone may write, as /tmp, in which another user has put links under `names` to
    a file of root's, and to a place of root's, in a folder that only root may write. Gives those two."""
    if os.geteuid() != 0:
        pytest.skip("only root can give a link to another user")
    private = tmp_path / "private"
    private.mkdir(mode=0o755)
    victim, made_new = private / "victim.txt", private / "new.txt"
    victim.write_text("root's own\n")
    station.folder.chmod(0o1777)
    for name, target in names.items():
        (station.folder / name).symlink_to({"victim": victim, "new": made_new}[target])
        os.lchown(station.folder / name, NOBODY, NOBODY)
    return victim, made_new


def test_a_link_that_another_user_planted_under_the_setup_file_is_not_written_through(station, tmp_path):
    victim, _ = plant_links(station, tmp_path, {"par_userint": "victim"})
    station.start("N\nY\n1024\n768\n")
    station.keys("w")
    station.wait_for(f"par_userint could not be written: {FOREIGN_LINK}.")
    station.keys("space")
    station.quit()
    assert victim.read_text() == "root's own\n"
    assert (station.folder / "par_userint").is_symlink()


def test_a_window_file_made_new_through_a_link_that_another_user_planted_is_refused(station, tmp_path, band):
    station.list_recording(band)
    victim, made_new = plant_links(station, tmp_path, {"rec_fg": "new", "rec_bg": "victim"})
    station.start()
    station.keys("2")
    station.wait_for_receiver()
    station.wait_for(f"rec_fg could not be written: {FOREIGN_LINK}")
    station.quit()
    assert not made_new.exists()
    assert victim.read_text() == "root's own\n"
