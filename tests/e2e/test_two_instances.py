"""Two instances of the program in one working folder, and links that someone else has planted there."""
import os
import threading
import wave

import par_files
import signals

SAVED = "User interface setup saved"


def save_over_and_over(station, rounds, saves):
    """W on the main menu `saves` times in a row, `rounds` times; each key after the listing is the next command.
    F1 after each row of keys shows that the program has taken them all."""
    for _ in range(rounds):
        station.keys(*["w"] * saves, "F1")
        station.wait_for("THE MAIN MENU")
        station.keys("space")
        station.wait_for("ESC=Quit program")


def test_two_instances_in_one_folder_save_their_settings_at_once(make_station):
    first = make_station()
    second = make_station(beside=first)
    first.configure()
    first.start()
    second.start()
    failures = []

    def work(station):
        try:
            save_over_and_over(station, 4, 40)  # 160 saves: fewer keys at once than the program holds
        except AssertionError as failure:
            failures.append(failure)

    workers = [threading.Thread(target=work, args=(station,)) for station in (first, second)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert not failures, failures[0]
    assert first.parameters("par_userint") == par_files.USERINT
    assert not [name for name in os.listdir(first.folder) if name.endswith(".new")]
    first.quit()
    second.quit()


def test_a_recording_that_another_instance_plays_is_not_recorded_over(make_station, tmp_path):
    player = make_station()
    band = signals.write_wav(player.recordings / "band.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5))
    played = band.read_bytes()
    player.play(os.path.relpath(band, player.folder), rate=48000)  # a list line holds a short path only
    recorder = make_station(beside=player)
    recorder.play(signals.write_wav(tmp_path / "other.wav", 48000, signals.noise(48000, 5)))
    recorder.click(656, 100)

    recorder.type("wband\n")
    recorder.wait_for("It is being played or recorded, and is left as it is.")
    recorder.keys("space")
    assert band.read_bytes() == played

    # Played no longer, it is replaced only when the operator says so, and then whole.
    player.keys("x")
    player.wait_for("B = Back to")
    recorder.type("wband\n")
    recorder.wait_for("That file exists. Write over it (Y/N)?")
    recorder.keys("n")
    recorder.wait_for_absence("That file exists")
    assert band.read_bytes() == played
    recorder.type("wband\n")
    recorder.wait_for("That file exists. Write over it (Y/N)?")
    recorder.keys("y")
    recorder.wait_until(lambda: band.read_bytes()[:100] != played[:100], "the new recording")
    recorder.wait_until(lambda: band.stat().st_size > 50_000, "the recording to grow")
    recorder.keys("w")
    recorder.wait_until(lambda: int.from_bytes(band.read_bytes()[4:8], "little") == band.stat().st_size - 8,
                        "the recording's true length")
    with wave.open(str(band)) as file:
        assert file.getnframes() * file.getnchannels() * file.getsampwidth() == band.stat().st_size - 44
    player.quit()
    recorder.quit()


def test_a_link_planted_under_the_name_of_a_draft_or_a_recording_is_not_followed(station, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.write_text("precious")
    station.play(signals.write_wav(tmp_path / "band.wav", 48000, signals.noise(48000, 5)))
    # Every name that a draft of par_userint might take first: by the process or by any of its threads.
    owners = [station.process.pid, *(int(task) for task in os.listdir(f"/proc/{station.process.pid}/task"))]
    planted = {station.folder / f"par_userint.{owner}{more}.new" for owner in owners for more in ("", ".1")}
    for link in planted | {station.recordings / "audio.wav"}:
        link.symlink_to(elsewhere)
    station.click(656, 100)

    station.type("waudio\n")
    station.wait_for("That file exists. Write over it (Y/N)?")
    station.keys("y")
    audio = station.recordings / "audio.wav"
    station.wait_until(lambda: not audio.is_symlink() and audio.stat().st_size > 10_000, "the recording")
    station.keys("w", "x", "x")
    station.wait_for("ESC=Quit program")
    station.keys("w")
    station.wait_for(SAVED)
    station.keys("space")
    station.quit()

    assert elsewhere.read_text() == "precious"
    assert not (station.folder / "par_userint").is_symlink()
    assert station.parameters("par_userint") == par_files.USERINT
    assert all(link.is_symlink() for link in planted)
