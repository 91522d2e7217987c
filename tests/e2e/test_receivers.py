"""Every receiver from its set-up to a carrier on the waterfall, with stand-ins for the hardware."""
import re
import resource
import socket
import subprocess
import sys
from dataclasses import dataclass, field

import numpy as np
import pytest

import signals
from network_units import NetworkUnit
from station import BUILD

SETUP_MENU, MAIN_MENU, POST_RUN_MENU = "X = To main menu.", "ESC=Quit program", "B = Back to"
ADDRESS = "a127.0.0.1\nb{port}\nc"  # of a network unit


@dataclass
class Receiver:
    key: str
    library: str | None
    answers: str
    shown: str  # on the set-up screen afterwards
    rate: int
    gain: tuple | None  # what is typed, and what the device is then told
    missing: str | None  # on the screen while the device is absent
    also_told: list = field(default_factory=list)
    tuned: str | None = "frequency 7050000"
    carrier: float = 7_060_000
    files: dict = field(default_factory=dict)  # for the stand-in


RECEIVERS = {
    "sdriq": Receiver("b", "ftd2xx.so", "y 2\n2\n32\n 10\n10\n5\n0\n0\n20\n", "m rcf              = 5", 133333,
                      (-6, "gain 1 64"), "Waiting"),
    "sdr14": Receiver("b", "ftd2xx.so", "y 10\n10\n5\n0\n0\n0\n", "input              = 0", 133333,
                      (-20, "gain 0 236"), "Waiting", files={"radio_sdr14": ""}),
    "perseus": Receiver("c", "perseususb.so", "y 3\n0\n1\n1\n0\n", "125.000 kHz", 125000,
                        (-25, "attenuator 2"), "Waiting", ["band 5", "control 5"]),
    "sdrip": Receiver("d", None, "a1.2.3.400\n" + ADDRESS[1:] + "yxn", "80 kHz   (dividend=100)", 80000,
                      (-10, "gain 246"), "Trying to connect"),
    "excalibur": Receiver("e", "G31DDCAPI.so", "1\n0\n1800000\n1\n", "100.000 kHz", 100000,
                          (-7, "attenuator 6"), "Waiting", ["filter 1", "dither 1"]),
    "rtl2832": Receiver("h", "librtlsdr.so.0", "1\n600000\n0\n1\n0\n", "Sampling rate = 300000", 300000,
                        (3, "gain 27"), "rtlsdr not found"),
    "mirics": Receiver("i", "libmirisdr.so.0", "1\nagb1500123\n0\n", "504_S8  USB transfer: bulk", 1500000,
                       (28, "gain 30"), "Mirics USB not found", ["flavour 1", "bandwidth 7000000"]),
    # The correction makes the rate odd, so halving it loses a bit.
    "bladerf": Receiver("j", "libbladeRF.so.2", "1\nn1000000\n1\ny1500\ny1\n1000\nn", "bandwidth 1500 kHz", 500000,
                        (6, "lna 3\nvga1 24\nvga2 3"), "Waiting",
                        ["open 0123456789abcdef0123456789abcde2", "loopback 0", "calibrate 2\ncalibrate 0"],
                        tuned="frequency 7049992"),
    # It has no tuner: the middle of its band, 125 kHz, is shown as the centre frequency.
    "pcie9842": Receiver("k", "WD-Dask.so", "100\n0\n2\n", "sampling rate 2000000 Resampling 2", 500000,
                         None, None, tuned=None, carrier=135_000),
    "afedri": Receiver("m", None, ADDRESS + "yea100100\nx", "Sampling speed   = 100125 Hz", 100125,
                       (0, "gain 28"), "Trying to connect"),
    "airspy": Receiver("o", "libairspy.so.0", "1\n1\nynnc0\n0\nnn", "0xA000000000000001", 500000,
                       (-84, "vga 4\nmixer 0\nlna 0"), "Airspy not found", ["bias 0", "register 10 169"]),
    "airspy_real": Receiver("o", "libairspy.so.0", "0\n1\nna1\n0\nyn", "0.500 Mhz", 1000000,
                            (-4, "vga 12\nmixer 12\nlna 14"), None),
    "cloudiq": Receiver("p", None, ADDRESS + "ya320\nbcx", "96 kHz   (dividend=320)", 96000,
                        (-7, "gain 249"), "Trying to connect"),
    "airspyhf": Receiver("q", "libairspyhf.so.1", "1\n0\nyny", "0x3B52AB5DADA12535", 192000,
                         (-48, "attenuator 8"), "Selected Airspy not found", ["attenuator 0", "lna 1"]),
    "extio": Receiver("f", "ExtIO_fake.so", "0\nn ", "ExtIO_fake", 96000, (50, "gain 44"), None),
}


def open_setup(station, key):
    station.keys("u")
    station.wait_for(SETUP_MENU)
    station.keys("a")
    station.wait_for("SELECT HARDWARE FOR RX")
    station.keys(key)


def set_up(station, receiver, port=0):
    if receiver.library:
        (station.libraries / receiver.library).symlink_to(BUILD / "fakes/receivers" / receiver.library)
    (station.folder / "radio_carrier").write_text(str(receiver.carrier))
    for name, text in receiver.files.items():
        (station.folder / name).write_text(text)
    station.set_mode_parameters("ssb", receiver.rate, {"First FFT bandwidth (Hz)": receiver.rate // 400})
    station.start()
    open_setup(station, receiver.key)
    station.type(receiver.answers.format(port=port))
    station.wait_for(SETUP_MENU)
    station.wait_for(receiver.shown)
    station.type("zx w")
    station.wait_for("User interface setup saved")
    assert station.parameters("par_userint")["Rx ad speed"] == receiver.rate


def wait_until_told(station, lines):
    log = station.folder / "radio.log"
    station.wait_until(lambda: log.exists() and f"\n{lines}\n" in "\n" + log.read_text(), repr(lines))


def enter_in_frequency_window(station, line, value):
    """Clicks the frequency or the gain line, and types once its field has opened: keys that came before it would
    be commands."""
    window = station.parameters("par_ssb_fg")
    top, bottom = (window["yborder"], window["ybottom"]) if line == "gain" else (window["ytop"], window["yborder"])

    def shown():
        return station.screen().pixels[top:bottom, window["xleft"]:window["xright"]].copy()

    before = shown()
    station.click(window["xleft"] + 50, window["yborder"] + (10 if line == "gain" else -10))
    station.wait_until(lambda: not np.array_equal(shown(), before), f"the {line} field to open")
    station.type(f"{value}\n")


def wait_for_carrier_at(station, mhz):
    """Until the brightest spot of the waterfall's newest line stands within a bin of that place on the scale."""
    def found():
        screen, window = station.screen(), station.parameters("par_ssb_wg")
        labels = [(float(label[0]), x + 4 * (label.start() + label.end()))
                  for x, y, text in screen.lines if y < 10 for label in re.finditer(r"\d+\.\d+", text)]
        brightness = screen.pixels[22, :window["xright"] - 16].sum(axis=1)[32:]
        if len(labels) < 2 or brightness.max() == 0:
            return False
        carrier_x = 32 + np.flatnonzero(brightness == brightness.max()).mean()
        return abs(carrier_x - np.polyval(np.polyfit(*zip(*labels), 1), mhz)) <= window["pixels per xpoint"] + 1

    station.wait_until(found, f"the carrier at {mhz} MHz")


def end_run(station):
    assert POST_RUN_MENU not in station.screen()
    station.keys("x")
    station.wait_for(POST_RUN_MENU)


@pytest.fixture
def network_unit(station):
    unit = NetworkUnit(station.folder)
    yield unit
    unit.close()


@pytest.mark.parametrize("name", [pytest.param(name, marks=[pytest.mark.sanitized] * (name in ("rtl2832", "sdrip")))
                                  for name in RECEIVERS])
def test_a_receiver_is_set_up_follows_the_operator_and_may_go_missing(network_unit, station, name):
    receiver = RECEIVERS[name]
    set_up(station, receiver, network_unit.port)
    station.keys("d")
    station.wait_for_receiver()
    enter_in_frequency_window(station, "frequency", 7.05)
    station.wait_for("7.050")
    if receiver.gain:
        enter_in_frequency_window(station, "gain", receiver.gain[0])
        for lines in [receiver.tuned, receiver.gain[1], *receiver.also_told]:
            wait_until_told(station, lines)
    wait_for_carrier_at(station, 7.06)

    silent, absent = station.folder / "radio_silent", station.folder / "radio_absent"
    silent.touch()
    station.wait_for("No input")
    end_run(station)
    silent.unlink()
    if receiver.missing:
        absent.touch()
        if receiver.library is None:  # a unit on the network: let it shut its port before the program knocks
            assert network_unit.refusing.wait(10)
        station.keys("b")
        station.wait_for(receiver.missing)
        end_run(station)
        absent.unlink()
    station.keys("b")
    station.wait_for_receiver()
    wait_for_carrier_at(station, 7.06)


def test_without_hardware_each_set_up_says_so_and_changes_nothing(station):
    station.start()
    station.keys("u")
    for key, text in {"b": "Could not load library ftd2xx.so", "c": "docs/hardware.md tells where",
                      "e": "docs/hardware.md tells where it must be put", "f": "Searching libraries for ExtIO files", "h": "RTL2832 not found.", "i": "Library not compatible with Nivora",
                      "j": "No bladeRF devices found.", "k": "Module not found.", "o": "Airspy not found",
                      "q": "Airspy HF+ not found"}.items():
        station.wait_for(SETUP_MENU)
        station.type("a" + key)
        station.wait_for(text)
        station.keys("space")
        station.wait_for("DISABLED (Input from hard disk only)")  # as it was
    assert [path.name for path in station.folder.glob("par_*")] == ["par_userint"]


@pytest.mark.parametrize("name, spoil, fault", [
    ("rtl2832", {"radio_gain_mode_answer": "-1"}, "The RTL2832 dongle refused the gain mode."),
    ("excalibur", {"par_excalibur": "damaged\n"}, "par_excalibur is missing, damaged or has a value out of range."),
    ("excalibur", {"par_excalibur_sernum": "\n"}, "par_excalibur_sernum holds no serial number."),
    ("excalibur", {"par_excalibur": None}, "par_excalibur is missing"),
    ("excalibur", {"par_excalibur_sernum": None}, "par_excalibur_sernum is missing."),
    ("mirics", {"radio_no_gains": "1"}, "The Mirics library gave no usable list of gains."),
])
def test_a_fault_that_the_operator_can_mend_ends_only_the_run(station, name, spoil, fault):
    set_up(station, RECEIVERS[name])
    for file, text in spoil.items():  # None: the file is lost
        (station.folder / file).unlink() if text is None else (station.folder / file).write_text(text)
    station.keys("d")
    station.wait_for(fault)
    station.keys("space")
    station.wait_for(MAIN_MENU)
    (station.folder / next(iter(spoil))).unlink(missing_ok=True)
    if name == "excalibur":  # its set-up, with the unit held by another program, or offering no rate
        for setting, value in [("radio_busy", 1), ("radio_ddc_types", 0)]:
            (station.folder / setting).write_text(f"{value}\n")
            open_setup(station, RECEIVERS[name].key)
            station.wait_for("The Excalibur could not be opened")
            station.keys("space")
            station.wait_for("SDR DEVICE         = Excalibur")  # the set-up stays as it was
            (station.folder / setting).unlink()
    else:
        station.keys("Escape")
        assert station.exit_status() == 0


@pytest.mark.parametrize("fault", ["port held by another program", "no descriptors left", "link reset"])
def test_a_network_receiver_without_its_sockets_ends_only_the_run(network_unit, station, fault):
    set_up(station, RECEIVERS["sdrip"], network_unit.port)
    pid = station.process.pid
    limits = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    with socket.socket(type=socket.SOCK_DGRAM) as holder:
        if fault == "port held by another program":
            holder.bind(("127.0.0.1", network_unit.port))  # without SO_REUSEADDR, which would let the program share it
            station.keys("d")
            station.wait_for("The UDP port of the network receiver is in use")
            station.wait_until(lambda: "The UDP port of the network receiver is in use" in station.console,
                               "the fault on the console")
        elif fault == "link reset":
            (station.folder / "radio_resets").touch()
            station.keys("d")
            station.wait_for("A TCP connection to a receiver or a sending station broke.")
            (station.folder / "radio_resets").unlink()
        else:
            (station.folder / "radio_absent").touch()
            assert network_unit.refusing.wait(10)
            station.keys("d")
            station.wait_for("Trying to connect")
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (3, limits[1]))  # no file may be opened any more
            station.wait_for("Error[1249] No info available in errors.nvr")  # which cannot be opened either
            resource.prlimit(pid, resource.RLIMIT_NOFILE, limits)
            (station.folder / "radio_absent").unlink()
    station.keys("space")
    station.wait_for(MAIN_MENU)
    station.keys("d")
    station.wait_for_receiver()
    enter_in_frequency_window(station, "frequency", 7.05)
    wait_for_carrier_at(station, 7.06)
    station.keys("x")
    station.wait_for(POST_RUN_MENU)
    station.keys("b")  # the settings and the unit are as they were
    station.wait_for_receiver()
    station.keys("x")
    station.wait_for(POST_RUN_MENU)
    station.keys("x", "Escape")
    assert station.exit_status() == 0


def test_quitting_at_the_last_question_keeps_the_old_settings(station):
    set_up(station, RECEIVERS["airspy"])
    before = (station.folder / "par_airspy").read_text()
    open_setup(station, "o")
    station.type("0\n0\nna1\n0\nn")
    station.wait_for("Use a second Airspy")
    station.quit()
    assert (station.folder / "par_airspy").read_text() == before


def test_after_a_missing_library_the_menu_returns_and_a_recording_plays(station, tmp_path):
    station.configure({"Rx ad device no": 10002, "Rx ad speed": 125000, "Rx input mode": 37, "Rx rf channels": 1,
                       "Rx ad channels": 2})
    station.set_mode_parameters("ssb", 125000)
    station.list_recording(signals.write_wav(tmp_path / "band.wav", 48000, signals.noise(48000, 2)))
    station.start()
    station.keys("d")
    station.wait_for("Could not load library")
    station.keys("space")
    station.wait_for(MAIN_MENU)
    station.keys("2")
    station.wait_for_receiver()


def test_a_plugins_new_rate_ends_the_mode(station):
    set_up(station, RECEIVERS["extio"])
    station.keys("d")
    station.wait_for_receiver()
    (station.folder / "radio_rate").write_text("48000")
    station.wait_for(POST_RUN_MENU)


LISTEN_FOR_DISCOVERY = """
import os, socket, subprocess, sys
for command in ["link set lo up", "route add default dev lo"]:
    subprocess.run(["ip", *command.split()], check=True)
listener = socket.socket(type=socket.SOCK_DGRAM)
listener.bind(("", 1024))
if not os.fork():
    listener.settimeout(120)
    open("discovery", "wb").write(listener.recv(100))
    sys.exit()
os.execv(sys.argv[1], sys.argv[1:])
"""


def test_openhpsdr_discovery_is_broadcast(station):
    own_network = ["unshare", "--map-root-user", "--net"]
    if subprocess.run([*own_network, "true"]).returncode != 0:
        pytest.skip("no network namespace to broadcast in")
    station.start(prefix=[*own_network, sys.executable, "-c", LISTEN_FOR_DISCOVERY])
    open_setup(station, "l")
    station.wait_for("DISABLED (Input from hard disk only)")  # discovery only: the input stays as it was
    discovery = station.folder / "discovery"
    assert station.wait_until(lambda: discovery.exists() and discovery.read_bytes()) == bytes([0, 0, 0, 0, 2] + 55 * [0])


def test_openhpsdr_without_a_network_says_so_and_goes_back(station):
    off_the_network = ["unshare", "--map-root-user", "--net"]  # not even loopback is up
    if subprocess.run([*off_the_network, "true"]).returncode != 0:
        pytest.skip("no network namespace to be without a network in")
    station.start(prefix=off_the_network)
    open_setup(station, "l")
    station.wait_for("The OpenHPSDR discovery could not be sent.")
    station.keys("space")
    station.wait_for("DISABLED (Input from hard disk only)")
    station.keys("x")  # the input stays as it was, so there is nothing to save
    station.wait_for(MAIN_MENU)
    assert "Do not forget to save" not in station.screen()


INDEPENDENT_CLIENT = """
import sys
import numpy as np
import SoapySDR
from SoapySDR import SOAPY_SDR_CF32, SOAPY_SDR_RX
device = SoapySDR.Device({"driver": "rfspace", "rfspace": "127.0.0.1:" + sys.argv[1]})
device.setSampleRate(SOAPY_SDR_RX, 0, 80000)
device.setFrequency(SOAPY_SDR_RX, 0, 7.05e6)
device.setGain(SOAPY_SDR_RX, 0, -10)
stream = device.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32)
device.activateStream(stream)
samples, buffer = [], np.zeros(4096, np.complex64)
while sum(map(len, samples)) < 16384:
    result = device.readStream(stream, [buffer], len(buffer), timeoutUs=1000000)
    assert result.ret > 0, result
    samples.append(buffer[:result.ret].copy())
device.deactivateStream(stream)
device.closeStream(stream)
spectrum = np.abs(np.fft.fft(np.concatenate(samples)[:16384] * np.hanning(16384)))
print(np.fft.fftfreq(16384, 1 / 80000)[spectrum.argmax()])
"""


def test_an_independent_client_reads_the_stand_in_unit_as_the_program_does(tmp_path):
    """Another program's view of the fake SDR-IP: the same control items, and the carrier where it is put."""
    (tmp_path / "radio_carrier").write_text("7060000")
    unit = NetworkUnit(tmp_path, port=50000)  # that client takes the samples on this port
    try:
        carrier = subprocess.run([sys.executable, "-c", INDEPENDENT_CLIENT, str(unit.port)], check=True,
                                 capture_output=True, text=True, timeout=60).stdout
    finally:
        unit.close()
    assert abs(float(carrier) - 10_000) <= 80000 / 16384
    for item in ["09 00 B8 00 00 80 38 01 00", "0A 00 20 00 00 10 93 6B 00 00", "06 00 38 00 00 F6"]:
        assert bytes.fromhex(item) in unit.messages
