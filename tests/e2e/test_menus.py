"""The main menu, the parameter screens and the way into and out of a run."""
import pytest

import par_files
import signals
from raw_files import record


@pytest.fixture
def band(tmp_path):
    return signals.write_wav(tmp_path / "band.wav", 48000, signals.tone(48000, 5, 6000) + signals.noise(48000, 5))


def leave_run(station):
    station.keys("x")
    station.wait_for("B = Back to")


def test_a_newcomer_gets_from_an_empty_folder_to_a_recording(station, band):
    (station.folder / "adwav").write_text(f"{band} xpar\n")
    station.start("N\nY\n1024\n768\n")
    assert "B=Normal CW" in station.screen() and "A=Weak" not in station.screen()
    station.type("uazzx ")
    station.wait_for("PARAMETERS NOT SAVED")
    station.type("2dnyn0\n0\n")  # first WAV, SSB, no repeat; I/Q, not inverted; no ppb corrections
    station.wait_for("par_ssb file missing")
    station.keys("space")
    station.wait_for("fft1 size=1024 (Bw=93.750000Hz) Radix 2 DIF C")
    station.type("\n\n")
    station.wait_for_receiver()
    station.type("xxw")
    station.wait_for("User interface setup saved")
    station.keys("space", "Escape", "y")
    assert station.exit_status() == 0

    assert (station.folder / "xpar").read_text().startswith("D010 [0 0]\n")
    stored = station.parameters("xpar")
    assert (stored["First mixer bandwidth reduction in powers of 2"], stored["A/D speed"], stored["Check"]) == (3, 48000, 415)
    userint = list(station.parameters("par_userint").values())
    assert (len(userint), userint[-1]) == (54, 2230408)

    station.start()
    station.keys("2")
    station.wait_for_receiver()
    station.keys("Escape", "y")
    assert station.exit_status() == 0


def test_damaged_parameter_files_lead_to_the_screens_with_their_reason(station, band):
    station.list_recording(band)
    own = station.folder / "rec"
    heading, *lines = own.read_text().splitlines(keepends=True)
    body = "".join(lines)
    station.start()
    for text, reason in [
        (body.ljust(4095), "Excessive file size Data error in file rec"),
        ("".join([lines[1], lines[0], *lines[2:]]), "Error: First FFT bandwidth (Hz)"),
        ("".join(lines[:20]), "Premature end of file"),
        (body.replace("[415]", "[414]"), "GENPARM version changed"),
    ]:
        own.write_text(heading + text)
        station.keys("2")
        station.wait_for(reason)
        station.type(" x")
        station.wait_for_receiver()
        assert station.parameters("rec")["Check"] == 415
        station.type("xx")
        station.wait_for("ESC=Quit program")


def test_corrections_that_do_not_fill_their_brackets_are_asked_again_and_the_parameters_stay(station, band):
    station.list_recording(band, changes={"First FFT storage time (s)": 3})
    own = station.folder / "rec"
    own.write_text(own.read_text().replace("[0 0]", "[2000junk 0]", 1))
    station.start()
    station.keys("2")
    station.wait_for("Error: corrections on the first line   Data error in file rec")
    station.keys("space")
    station.wait_for("Select Rx mode")
    station.type("dnyn")  # once, I/Q, not inverted
    station.wait_for("Set center frequency correction in ppb:")
    station.type("0\n0\n")
    station.wait_for_receiver()
    assert own.read_text().startswith("D010 [0 0]\n")
    assert station.parameters("rec")["First FFT storage time (s)"] == 3


def test_parameters_are_changed_with_the_mouse_and_kept(station, band):
    station.play(band)
    leave_run(station)
    station.keys("p")
    station.wait_for("Use left mouse button to select line")  # the menu before lists the same names
    for keep in (["x"], ["BackSpace", "Return"]):  # an edit is left without a change
        station.click_on("First FFT storage time (s)")
        station.wait_for("X, or Enter alone, keeps the old value")
        station.type("7")
        station.keys(*keep)
        station.wait_for("First FFT storage time (s) [1]")
    station.click_on("First forward FFT version")
    station.wait_for("First forward FFT version (0 to 6)")
    station.type("6\n")
    station.wait_for("Old value = 6")  # a GPU version is asked for again
    station.type("1\n")
    station.click_on("Enable second FFT")
    station.wait_for("Old value = 0")
    station.type("1\n")
    station.click_on("CONTINUE")
    station.wait_for("fft2 size=4096")
    station.type("\n\n\n")
    station.wait_until(lambda: "fft2" in station.threads(), "the second FFT")
    stored = station.parameters("rec")
    assert (stored["First forward FFT version"], stored["Enable second FFT"]) == (1, 1)


def test_a_rate_correction_is_applied_once_however_often_the_mode_restarts(station, band):
    station.list_recording(band)
    own = station.folder / "rec"
    own.write_text(own.read_text().replace("[0 0]", "[0 500000]"))
    station.start()
    for key in "2b":
        station.keys(key)
        station.wait_for_receiver()
        assert record(station, f"after{key}", 100).rate == 47976
        leave_run(station)


@pytest.mark.sanitized
def test_runs_come_and_go_without_leaving_threads(station, band):
    station.play(band, "wcw", {"Enable second FFT": 1, "Enable AFC/SPUR/DECODE": 1, "AFC lock range Hz": 150})
    between_runs = []
    for _ in range(4):
        station.click(656, 100)
        station.keys("a", "t", "plus", "m", "Up", "Right", "F2", "F7", "F9", "F11", "z", "r")
        leave_run(station)
        between_runs.append(sorted(station.threads()))
        station.keys("b")
        station.wait_for_receiver()
    assert between_runs[1:] == between_runs[:-1]
    station.keys("Escape")
    assert station.exit_status() == 0


def test_a_recording_is_offered_only_the_modes_that_can_play_it(station, band):
    """TX TEST and the hardware alignment need the live input: a stored choice of them is asked again."""
    station.configure({"Operator skil": 3})
    station.list_recording(band, "txtest")
    station.set_mode_parameters("cw", 48000)
    station.start()
    station.keys("2")
    station.wait_for("Select Rx mode")
    screen = station.screen()
    assert "K=RADAR" in screen and "I=SOUNDCARD TEST MODE" in screen
    assert "TX TEST" not in screen and "ANALOG HARDWARE TUNE" not in screen
    station.type("hjb")
    station.wait_for("Repeat recording endlessly")
    station.type("yyn0\n0\n")
    station.wait_for_receiver()
    assert (station.folder / "rec").read_text().startswith("B110 [0 0]\n")


def test_the_list_offers_only_its_lines_and_can_be_left(station, band):
    station.list_recording(band)
    station.start()
    station.keys("4")
    station.wait_for("X to return")
    station.type("5\n")
    station.wait_for("No line 5")
    station.keys("x")
    station.wait_for("ESC=Quit program")

    (station.folder / "adwav").write_text("".join(f"{band} rec\n" for _ in range(300)))
    station.keys("4")
    last = int(station.wait_for_match(r"Only lines 0 to (\d+) of 300 are listed and can be chosen").group(1))
    assert last <= 255 and f"{last}:" in station.screen() and f"{last + 1}:" not in station.screen()
    station.type(f"{last + 1}\n")
    station.wait_for(f"No line {last + 1}")
    station.type(f"{last}\n")
    station.wait_for_receiver()


def test_the_font_table_fits_a_large_font_and_is_left_with_x(station):
    station.configure({"Operator skil": 3, "Screen width (%)": -1920, "Screen height (%)": -1080, "font scale": 5})
    station.start()
    station.keys("F8")
    station.wait_for("Press a key to see its code, X to return")
    assert "[ff]" in station.screen()  # the last column is on the screen
    station.keys("a")
    station.wait_for("nvr_inkey=97 =0x61")
    station.keys("x")
    station.wait_for("ESC=Quit program")


def test_esc_asks_first_while_settings_are_not_saved(station):
    station.start()  # a normal operator, whom ESC otherwise stops at once
    station.keys("u")
    station.wait_for("X = To main menu.")
    station.keys("c")  # new DMA rates
    station.type("40\n300\n")
    station.wait_for("X = To main menu.")
    station.keys("x")
    station.wait_until(lambda: any(text in station.screen() for text in ("PARAMETERS NOT SAVED", "Press any key")),
                       "the menu or a reminder")
    if "Press any key" in station.screen():
        station.keys("space")
    station.wait_for("PARAMETERS NOT SAVED Press W to save")
    station.keys("Escape")
    station.wait_for("PARAMETERS NOT SAVED: they are lost if you exit now.")
    station.keys("n")
    station.wait_for_absence("Do you really want to exit")
    station.keys("w")
    station.wait_for("User interface setup saved")
    station.keys("space", "Escape")
    assert station.exit_status() == 0


def test_the_sound_setup_left_unchanged_leaves_nothing_to_save(station):
    station.start()
    station.keys("u")
    station.wait_for("X = To main menu.")
    station.keys("x")
    station.wait_for("ESC=Quit program")
    assert "PARAMETERS NOT SAVED" not in station.screen()
    station.keys("Escape")  # nothing to ask
    assert station.exit_status() == 0


def test_x_leaves_the_sound_setup_of_a_new_folder_and_a_live_run_then_asks_for_an_input(station):
    station.start("N\nY\n1024\n768\n")
    for key in ("u", "d"):  # SSB without an input opens the set-up
        station.keys(key)
        station.wait_for("NOT YET SELECTED (Select Menu Option 'A')")
        station.keys("x")
        station.wait_for("ESC=Quit program")
        assert "Invalid input settings" not in station.screen()


def test_keys_with_nothing_to_act_on_say_so(station, band):
    station.play(band)
    for key, text in [("e", "E: no spur removal by key"), ("c", "C: spur removal is off"),
                      ("space", "Space: no transmitter runs"), ("r", "Frequency remembered for an automatic start")]:
        station.keys(key)
        station.wait_for(text)


def test_the_long_lists_stay_on_a_screen_of_large_letters(station, band):
    station.configure({"Operator skil": 3, "Screen width (%)": -1920, "Screen height (%)": -1080, "font scale": 5})
    station.list_recording(band)
    station.start()
    station.keys("w")
    station.wait_for("User interface setup saved")
    assert "check [2230408]" in station.screen()  # the last of the fields
    station.keys("2")
    station.wait_for_receiver()
    leave_run(station)
    screen = station.screen()
    assert "No of averages in meter.txt [0]" in screen and "A/D speed [48000]" in screen


def test_tx_test_with_the_network_on_is_refused_before_any_question(station):
    station.configure({"Rx ad device no": 0, "Rx input mode": 4, "Rx rf channels": 1, "Rx ad channels": 2,
                       "Rx ad speed": 48000})
    station.start()
    station.keys("t")
    station.wait_for("Enter a line number to change, 0 to exit")
    station.type("4\n0\n")  # send raw data
    station.wait_for("NETSEND")
    station.keys("h")
    station.wait_for("TX TEST needs a live input, and the network off.")
    station.keys("space")
    station.wait_for("ESC=Quit program")


def test_a_recording_is_played_again_in_another_mode_chosen_after_the_run(station, band):
    station.list_recording(band, "wcw")
    station.set_mode_parameters("ssb", 48000, {"First FFT storage time (s)": 3})
    station.start()
    station.keys("2")
    station.wait_for_receiver()
    leave_run(station)
    assert "B = Back to Weak signal CW without change" in station.screen()
    weak_cw_filter = par_files.read(station.folder / "rec_bg")["filter flat"]
    station.keys("m")
    station.wait_for("Select Rx mode")
    station.keys("F1")
    station.wait_for("THE MODE OF A RECORDING")
    station.keys("space")
    station.wait_for("Select Rx mode")
    station.keys("d")  # the other answers are kept: no question but the mode
    station.wait_for_receiver()
    leave_run(station)
    assert "B = Back to SSB without change" in station.screen()
    own = station.folder / "rec"
    assert own.read_text().startswith("D110 [0 0]\n")
    assert station.parameters("rec")["First FFT storage time (s)"] == 3  # those of SSB
    # Its windows start as SSB's own, not with weak-signal CW's filter and BFO.
    assert par_files.read(station.folder / "rec_bg")["filter flat"] > 10 * weak_cw_filter

    station.keys("x")
    station.wait_for("ESC=Quit program")
    station.keys("2")  # and it stays so
    station.wait_for_receiver()
    leave_run(station)
    assert "B = Back to SSB without change" in station.screen()


def test_set_up_screens_are_left_with_x_or_enter_alone_and_keep_what_they_had(station):
    station.configure({"Operator skil": 3})
    station.start()
    station.type("uad")
    station.wait_for("IP address = ")
    station.keys("a")
    station.wait_for("Specify new IP address:")
    station.type("10.1 x2")  # the blank is not taken, and X leaves as it stands
    station.wait_for("IP address = ")
    old = station.screen().text.split("IP address = ")[1].split()[0]
    for leave in ("\n", "x"):
        station.keys("a")
        station.wait_for("Specify new IP address:")
        station.type(leave)
        station.wait_for("C=Connect to the SDR-IP")
        assert f"IP address = {old}" in station.screen()
    station.keys("a")
    station.type("1O.2.3.4\n")  # a letter is not taken
    station.wait_for("IP address = 1.2.3.4")
    station.keys("x")
    station.wait_for("CURRENT A/D and D/A SETUP FOR RX")
    station.type("az")  # the input is disabled, and the screen can be left
    station.wait_for("CURRENT A/D and D/A SETUP FOR RX")
    station.type("zx ")
    station.wait_for("ESC=Quit program")

    for key, shown, ways in [("m", "X to leave without saving", ["x"]),
                             ("n", "Enter a line number to change, 0 to exit", ["x", "\n"]),
                             ("5", "RAW to WAV file converter", ["x\n", "\n"])]:
        for leave in ways:
            station.keys(key)
            station.wait_for(shown)
            station.type(leave)
            station.wait_for("ESC=Quit program")
    assert not (station.eme / "own_info").exists()


def test_back_without_change_listens_where_the_run_before_did(station, band):
    station.play(band)
    station.click(656, 100)
    tuned = station.wait_for_match(r"\b70\d\d\.\d\d\b").group(0)
    leave_run(station)
    station.keys("b")
    station.wait_for_receiver()
    station.wait_for(tuned)
    leave_run(station)
    station.type("x2")  # from the main menu the mode starts afresh
    station.wait_for_receiver()
    station.wait_for("filter bw:")
    assert tuned not in station.screen()


def test_the_menu_says_whether_t_has_left_the_network_output_on(station):
    station.start()
    station.wait_for("T=Toggle network output (now off)")
    station.type("t4\n0\n")  # the first T leads to the set-up of what is sent
    station.wait_for("T=Toggle network output (now ON)")
    assert "NETSEND" in station.screen()
    station.keys("t")
    station.wait_for("T=Toggle network output (now off)")
    assert "NETSEND" not in station.screen()
    station.keys("t")
    station.wait_for("T=Toggle network output (now ON)")
