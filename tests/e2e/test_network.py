"""The wire format against a listener written from docs/network.md, and stations against each other."""
import select
import socket
import struct
import subprocess
import threading
import time
from collections import namedtuple
from pathlib import Path

import numpy as np
import pytest

import par_files
import signals
from private_network import network  # noqa: F401
from raw_files import Raw, filter_block, is_stretch_of, pack18, record, unpack18
from soundcards import soundcards  # noqa: F401
from test_sound_cards import live_receiver

RATE = 96000
TONE_X = 955  # +12 kHz in the default waterfall
GROUP = "239.255.0.0"
CONTROL = ("127.0.0.1", 49812)
STREAMS = ["raw16", "raw18", "raw24", "fft1", "timf2", "fft2", "baseb16", "baseb24"]
RECEIVE = {"raw16": 0x10000, "raw18": 0x20000, "raw24": 0x40000, "fft1": 0x80000,
           "baseb16": 0x100000, "baseb24": 0x200000, "timf2": 0x400000}
LISTEN_FREQ, GET_FILTER, GET_IQ, GET_FFT1, GET_RAW, GET_BASEB16, GET_BASEB24, SET_FREQ, GET_TIMF2 = (
    41651, 41653, 41654, 41655, 41656, 41658, 41659, 41660, 41661)
WIRE = struct.Struct("<difiHbb1392s")
Datagram = namedtuple("Datagram", "mhz ms value offset sequence detail direction payload")


def configure(station, send=(), receive=None, user=None, send_group=0):
    flags = sum(1 << STREAMS.index(name) for name in send) | RECEIVE.get(receive, 0)
    masks = {"send_raw": 7, "send_fft1": 8, "send_fft2": 32, "send_timf2": 16, "send_baseb16": 64, "send_baseb24": 128,
             "receive_raw": 0x70000, **{f"receive_{name}": RECEIVE[name] for name in ("fft1", "baseb16", "baseb24", "timf2")}}
    par_files.write(station.folder / "par_network", {"send group": send_group, "receive group": 0, "port": 50000,
                                                     **{key: flags & mask for key, mask in masks.items()}, "check": 2231122})
    station.configure({"network flag": flags, "Rx ad device no": -3 if receive else -2, **(user or {})})


def start_sender(station, network, path, streams, changes=None, user=None):
    configure(station, streams, user=user)
    station.list_recording(path, changes=changes, rate=RATE)
    station.start(prefix=network.prefix)
    station.keys("2" if path.suffix == ".wav" else "1")
    station.wait_for_receiver()


def start_receiver(station, network, stream, rate=RATE, send=()):
    configure(station, send, stream)
    station.set_mode_parameters("ssb", rate)
    station.start(prefix=network.prefix)
    station.keys("d")


def listen(network, stream, count):
    """That many datagrams in a row."""
    with network.socket() as inlet:
        inlet.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        inlet.bind(("", 50000 + STREAMS.index(stream)))
        inlet.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + bytes(4))
        run = []
        while len(run) < count:
            datagram = Datagram(*WIRE.unpack(inlet.recv(2000)))
            run = run + [datagram] if run and datagram.sequence == (run[-1].sequence + 1) % 65536 else [datagram]
        return run


def payload(datagrams, dtype):
    return np.frombuffer(b"".join(each.payload for each in datagrams), dtype)


def ask(network, code, answer_bytes=0, value=-1):
    control = network.socket(socket.SOCK_STREAM)
    control.connect(CONTROL)
    control.sendall(struct.pack("<2i", code, value))
    with control, control.makefile("rb") as answer:
        return answer.read(answer_bytes)


def describe(network, code):
    return struct.unpack("<8i", ask(network, code, 32))


def peak_hz(samples, rate):
    return np.fft.fftfreq(len(samples), 1 / rate)[np.abs(np.fft.fft(samples * np.hanning(len(samples)))).argmax()]


def brightest_column(station):
    return 32 + station.screen().pixels[20:40, 32:980, 0].sum(axis=0).argmax()


@pytest.fixture(scope="module")
def wide_band(tmp_path_factory):
    """An 18-bit recording that repeats one second of a tone at +12 kHz in noise, and two seconds of its frames."""
    band = signals.tone(RATE, 1, 12000, 0.01) + signals.noise(RATE, 1, 0.01)
    second = pack18(np.column_stack([band.real, band.imag]) * 2**31)
    path = Raw(RATE, np.zeros((0, 2), "<i4")).write(tmp_path_factory.mktemp("band") / "band.raw")
    path.write_bytes(path.read_bytes() + 150 * second)
    yield path, unpack18(2 * second).reshape(-1, 2)
    path.unlink()


def test_every_stream_has_its_documented_form(network, station, wide_band):
    path, frames = wide_band
    start_sender(station, network, path, STREAMS, {"Enable second FFT": 1})
    rate, ad, rf, mode, block, size, log2_size, window = describe(network, GET_RAW)
    assert (rate, ad, rf, mode, size, log2_size, window) == (RATE, 2, 1, 5, 2048, 11, 2)
    assert struct.unpack("<3i", ask(network, GET_FFT1, 12)) == (2, 100, 0)
    assert describe(network, GET_TIMF2) == (RATE, 2, 1, 5, block, 0, 0, 0)
    assert ask(network, GET_FILTER, 1) == ask(network, GET_IQ, 1) == b"\0"
    ask(network, SET_FREQ, value=RATE // 2 + 12000 - 300)
    baseb16, baseb24 = describe(network, GET_BASEB16), describe(network, GET_BASEB24)
    assert (baseb16[:4], baseb24[1:4]) == ((48000, 2, 1, 4), (2, 1, 37))

    got = {stream: listen(network, stream, 20 if "baseb" in stream else 100) for stream in STREAMS}
    for stream, unit, step in [("raw16", block // 2, 1392), ("raw18", block * 9 // 16, 1392), ("raw24", block, 1856),
                               ("fft1", 8 * size, 1392), ("timf2", block, 1392), ("fft2", 2 * 8192, 348),
                               ("baseb16", baseb16[4], 1392), ("baseb24", baseb24[4], 1856)]:
        lead = stream == "timf2"
        assert all(d.offset == (d.sequence - 1 + lead) * step % unit for d in got[stream]), stream
    assert {(d.mhz, d.value, d.detail, d.direction) for s in STREAMS[:3] for d in got[s]} == {(144.1, -1, -1, 1)}
    assert {(d.value, d.detail, d.direction) for d in got["timf2"]} == {(RATE, -1, -1)}
    assert {(d.sequence % 2, d.value, d.detail) for d in got["fft2"]} == {(1, 2, 13), (0, RATE, -1)}
    assert 3_600_000 < got["raw16"][0].ms < 3_750_000
    assert (got["baseb16"][-1].mhz, got["baseb16"][-1].direction) == (0, 1)
    # In SSB the read-out, and so the report, is where the BFO puts the carrier: 1500 Hz above the tuning.
    assert (got["baseb24"][-1].mhz, got["baseb24"][-1].direction) == (pytest.approx(144.1132, abs=1e-5), -1)

    assert is_stretch_of(payload(got["raw16"], "<i2").reshape(-1, 2), frames >> 16)
    assert is_stretch_of(unpack18(payload(got["raw18"], "u1")[-got["raw18"][0].offset % 9:].tobytes()).reshape(-1, 2), frames)
    widened = np.insert(payload(got["raw24"], "u1").reshape(-1, 3), 0, 0, axis=1).view("<i4")
    assert is_stretch_of(widened.reshape(-1, 2), frames)
    for stream, bins, skip in [("fft1", size, got["fft1"][0].offset // 8), ("fft2", 8192, got["fft2"][0].offset // 2)]:
        transform = payload(got[stream], "<c8")[-skip % bins:][:bins]
        assert np.abs(transform).argmax() == bins * 5 // 8, stream
    assert abs(peak_hz(payload(got["baseb16"], "<i2").astype("f4").view("c8"), 48000)) == pytest.approx(300, abs=10)


@pytest.mark.sanitized
@pytest.mark.parametrize("stream", ["raw16", "raw18", "raw24", "fft1", "timf2"])
def test_a_station_receives_what_another_sends(network, make_station, wide_band, stream):
    path, frames = wide_band
    sender, receiver = make_station(), make_station()
    start_sender(sender, network, path, [stream], {"Enable second FFT": int(stream == "timf2")})
    start_receiver(receiver, network, stream)
    receiver.wait_for_receiver()
    receiver.wait_for("144.100")

    def column(station):
        return station.screen().pixels[160:260, 760:800].copy()

    receiver.click(780, 100)
    sender.wait_until(lambda: (column(sender)[:, :, 0] > 0).mean(axis=0).max() > 0.8, "the client's marker")

    if stream.startswith("raw"):
        copy = record(receiver, "copy", 20_000)
        assert (copy.format_word, copy.center_mhz) == (-1, 144.1)
        assert is_stretch_of(copy.samples[:4000], frames >> 16 if stream == "raw16" else frames)
    else:
        receiver.wait_until(lambda: abs(brightest_column(receiver) - TONE_X) <= 3, "the tone in the waterfall")
    assert "No input" not in receiver.screen()


def test_a_receiver_outlives_its_senders_restart_and_leaves_when_it_is_silent(network, make_station, wide_band):
    sender, receiver = make_station(), make_station()
    start_sender(sender, network, wide_band[0], ["raw16"])
    start_receiver(receiver, network, "raw16")
    receiver.wait_for_receiver()
    sender.keys("x")
    receiver.wait_for("No input")
    sender.keys("b")
    receiver.wait_for_absence("No input")
    assert describe(network, GET_RAW)[0] == RATE
    record(receiver, "long_enough_for_three_reports", 5 * 4 * RATE)
    sender.keys("x")
    receiver.wait_for("No input")
    assert receiver.seconds_to_leave() < 1


class FakeSender:
    """Sends raw16 datagrams, with a round of `extras` after each, and answers from a table.

    The payload of the nth datagram is `payload(n)`, silence by default; it leaves with the sequence number
    `first` + n, and not at all when `lost(sequence)`.
    """

    def __init__(self, network, answers, extras=(), payload=lambda count: b"", first=0, lost=lambda sequence: False,
                 mhz=50.0):
        self.answers, self.extras, self.running, self.mhz = answers, extras, True, mhz
        self.payload, self.first, self.lost = payload, first, lost
        self.outlet, self.listener = network.socket(), network.socket(socket.SOCK_STREAM)
        self.stranger = network.socket()  # another computer, with a stream of its own
        self.stranger.bind(("127.0.0.2", 0))
        self.connected = threading.Event()  # the receiver has chosen this sender, and the stranger may start
        self.listener.bind(CONTROL)
        self.listener.listen()
        self.threads = [threading.Thread(target=work, daemon=True) for work in (self.send, self.serve)]

    def __enter__(self):
        for thread in self.threads:
            thread.start()

    def __exit__(self, *_):
        self.running = False
        self.threads[0].join()
        while self.threads[1].is_alive() and not self.connected.is_set():  # a link lasts until the station ends
            self.threads[1].join(0.05)

    def send(self):
        count, start = 0, time.monotonic()
        while self.running:
            while count < (time.monotonic() - start) * RATE / 348:  # at the pace of 96 kHz I/Q
                offset, sequence = count * 1392 % 4096, (self.first + count) % 65536
                if not self.lost(sequence):
                    good = WIRE.pack(self.mhz, 0, -1, offset, sequence, -1, 1, self.payload(count))
                    for datagram in [good, *self.extras]:
                        self.outlet.sendto(datagram, (GROUP, 50000))
                if self.connected.is_set():
                    self.stranger.sendto(WIRE.pack(70.0, 0, -1, offset, sequence, -1, -1, b"\x55" * 1392),
                                         (GROUP, 50000))
                count += 1
            time.sleep(0.002)

    def serve(self):
        """Waits for the receiver while the sender runs, and answers it for as long as it keeps the link."""
        while not select.select([self.listener], [], [], 0.05)[0]:
            if not self.running:
                return  # the receiver never came
        with self.listener.accept()[0] as client, client.makefile("rb") as requests:
            self.connected.set()
            while len(request := requests.read(8)) == 8:
                client.sendall(self.answers.get(struct.unpack("<2i", request)[0], b""))


GOOD_ANSWERS = {GET_RAW: struct.pack("<8i", RATE, 2, 1, 4, 4096, 0, 0, 0), GET_FILTER: b"\0", GET_IQ: b"\0"}


@pytest.mark.sanitized
def test_a_senders_correction_is_installed_and_its_rubbish_is_not(network, station):
    bins = np.linspace(-1, 1, 2048, endpoint=False)
    desired = np.clip(10 * (0.95 - np.abs(bins)), 0, 1)
    response = desired * (1 + 0.2 * bins)
    answer = b"\1" + struct.pack("<3i", 11, 2048, 0) + filter_block(RATE, response, desired)[40:-40]
    # The screen shows the newest complaint; what stands last in each round is the one that stays there.
    tunings = [(1, 1 << 30, 0), (1, 3, 77), (-1e300, -4, -1), (np.nan, -4, 1), (1e300, -4, 1)]
    rubbish = [bytes(1000), bytes(3000)] + [WIRE.pack(mhz, 0, 0, offset, 7, 0, direction, b"\x55" * 1392)
                                            for mhz, offset, direction in tunings]
    with FakeSender(network, {**GOOD_ANSWERS, GET_FILTER: answer}, rubbish):
        start_receiver(station, network, "raw16")
        station.wait_for("NET RX ERROR. Received 1")
        station.wait_for_receiver()
        station.wait_for_match(r"NET RX ERROR\. Centre frequency (-?1e\+300|nan) MHz, direction -?1 ignored")
        copy = record(station, "copy")
    assert (copy.center_mhz, copy.direction, copy.samples.any()) == (50, 1, False)
    stored = np.frombuffer(copy.filter_block, "<c8", 2048, 40)
    assert np.abs(stored * np.linalg.norm(response) / np.linalg.norm(stored) - response).max() < 1e-4


def filter_answer(response, desired):
    return b"\1" + struct.pack("<3i", 11, 2048, 0) + filter_block(RATE, response, desired)[40:-40]


PASSBAND = np.clip(10 * (0.95 - np.abs(np.linspace(-1, 1, 2048, endpoint=False))), 0, 1)


@pytest.mark.parametrize("code, answer, shown", [
    (GET_RAW, struct.pack("<8i", RATE, 2, 1, 4, 1 << 30, 0, 0, 0), "described its stream in a way that makes no sense"),
    (GET_FILTER, b"\1" + struct.pack("<3i", 30, 1 << 30, 0), "The filter correction that the sending station offered"),
    (GET_FILTER, filter_answer(np.full(2048, np.nan), PASSBAND), "The filter correction that the sending station offered"),
    (GET_FILTER, filter_answer(np.zeros(2048), np.zeros(2048)), "The filter correction that the sending station offered"),
    (GET_IQ, b"\1" + struct.pack("<i8f", 1, *[np.nan] * 8), "The I/Q correction that the sending station offered"),
    (GET_IQ, b"\1" + struct.pack("<i", 0), "The I/Q correction that the sending station offered"),
], ids=["description", "filter header", "filter of nan", "filter of zeros", "balance", "no balance segments"])
def test_a_sender_that_offers_what_makes_no_sense_ends_only_the_run(network, station, code, answer, shown):
    # The operator's own corrections are not what is wrong, and stay as they are.
    own = {name: bytes(range(256)) for name in ("dsp_ssb_corr", "dsp_ssb_iqcorr")}
    for name, content in own.items():
        (station.folder / name).write_bytes(content)
    with FakeSender(network, {**GOOD_ANSWERS, code: answer}):
        start_receiver(station, network, "raw16")
        station.wait_for(shown)
        assert "From the sending station 127.0.0.1:" in station.screen()
        assert "dsp_" not in station.screen().text
        station.keys("space")
        station.wait_for("ESC=Quit program")
    assert {name: (station.folder / name).read_bytes() for name in own} == own


@pytest.mark.parametrize("answer, key, told", [
    (b"", None, "The sending station 127.0.0.1 has not answered for 10 seconds."),
    (struct.pack("<i", RATE), None, "The sending station 127.0.0.1 has not answered for 10 seconds."),
    (b"", "x", None),
    (struct.pack("<8i", 2**31 - 1, 2, 1, 4, 4096, 0, 0, 0), None,
     "The sending station 127.0.0.1 says its sampling rate is 2147483647 Hz."),
], ids=["silent", "four of 32 bytes", "left with x", "impossible rate"])
def test_a_sender_that_does_not_describe_its_stream_ends_the_run_and_not_the_program(network, station, answer, key,
                                                                                     told):
    with FakeSender(network, {**GOOD_ANSWERS, GET_RAW: answer}):
        start_receiver(station, network, "raw16")
        if key:
            station.wait_for("WAITING FOR NETWORK")  # the answer to the request for the stream description
            station.keys(key)
        else:
            station.wait_for(told)
            station.keys("space")
        station.wait_for("ESC=Quit program")


class FullSender(FakeSender):
    """Takes the connection and drops it at once, as a sender that serves 16 stations already does."""

    def __init__(self, network, reset):
        super().__init__(network, GOOD_ANSWERS)
        self.reset = reset

    def serve(self):
        while self.running and self.listener.fileno() >= 0:
            if select.select([self.listener], [], [], 0.05)[0]:
                client = self.listener.accept()[0]
                if self.reset:  # the request had come: the system answers it with a reset
                    client.recv(8)
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                client.close()
                self.connected.set()

    def __exit__(self, *_):
        self.running = False
        for thread in self.threads:
            thread.join()


@pytest.mark.parametrize("reset", [False, True], ids=["closed", "reset"])
def test_a_full_sender_ends_the_run_and_not_the_program(network, station, reset):
    with FullSender(network, reset):
        start_receiver(station, network, "raw16")
        station.wait_for("receiving stations as it can (16) and may have them all")
        station.keys("space")
        station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_send_streams_changed_by_another_instance_end_the_run_and_not_the_program(network, station, tmp_path):
    band = signals.write_wav(tmp_path / "band.wav", RATE, signals.tone(RATE, 1, 12000, 0.1))
    configure(station, ["raw16"])
    station.list_recording(band, rate=RATE)
    station.start(prefix=network.prefix)
    station.wait_for("ESC=Quit program")
    configure(station, ["fft1"])  # as another instance in this folder would, with N
    station.keys("2")
    station.wait_for("The file par_network has been changed while Nivora was running.")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


@pytest.mark.parametrize("bits", [18, 24])
def test_sending_more_bits_than_the_input_has_ends_the_run_and_not_the_program(network, station, tmp_path, bits):
    band = signals.write_wav(tmp_path / "band.wav", RATE, signals.tone(RATE, 1, 12000, 0.1))
    configure(station, [f"raw{bits}"])
    station.list_recording(band, rate=RATE)
    station.start(prefix=network.prefix)
    station.keys("2")
    station.wait_for(f"Raw data cannot be sent in {bits} bits from an input of 16.")
    station.keys("space")
    station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_a_port_that_another_program_holds_ends_the_run_and_not_the_program(network, station):
    with network.socket() as holder:
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 0)  # which would let the program share it
        holder.bind(("", 50000 + STREAMS.index("raw16")))
        start_receiver(station, network, "raw16")
        station.wait_for("The UDP port for network input is taken by another program.")
        station.keys("space")
        station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_a_sender_tuned_beyond_any_receiver_is_not_taken(network, station):
    with FakeSender(network, GOOD_ANSWERS, mhz=-1e300):
        start_receiver(station, network, "raw16")
        station.wait_for("sends centre frequency -1e+300 MHz, direction 1")
        station.keys("space")  # gives up the wait
        station.wait_for("The wait for a sending station was ended with a key.")
        station.keys("space")
        station.wait_for("ESC=Quit program")
    station.keys("Escape")
    assert station.exit_status() == 0


def test_the_set_up_screen_writes_what_the_menu_switches_on(station):
    station.start()
    station.type("n1\n50015\n2\n-1\n10.0.0\n")
    station.wait_for("IP address format-error")
    station.type("127.0.0.1\n12\ng4\n7\n")
    for text in ("SEND address = 127.0.0.1", "ON  (port=50010)", "ON  (port=50013)"):
        station.wait_for(text)
    station.type("0\nt")
    station.wait_for("NETSEND")
    station.keys("w")
    station.wait_for("User interface setup saved")
    assert station.parameters("par_userint")["network flag"] == 9
    assert {key: value for key, value in station.parameters("par_network").items() if value} == {
        "send group": -1, "port": 50010, "send_raw": 1, "send_fft1": 8, "check": 2231122}


def test_an_address_file_without_an_address_stops_sending_until_it_is_mended(network, station, wide_band):
    (station.folder / "par_netsend_ip").write_text("10.0.0.350\n")
    refusal = 'par_netsend_ip holds no address: "10.0.0.350"'
    configure(station, ["raw16"], send_group=-1)
    station.list_recording(wide_band[0], rate=RATE)
    station.start(prefix=network.prefix)
    station.wait_for("NETSEND")
    station.keys("1")  # a run that the saved set-up lets send
    station.wait_for(refusal)
    station.keys("space")
    station.wait_for_receiver()
    assert not {"Send", "Serv"} & set(station.threads())
    station.type("xx")
    station.wait_for("ESC=Quit program")
    station.keys("t")
    station.wait_for_absence("NETSEND")
    station.keys("t")  # and sending switched on at the menu
    station.wait_for(refusal)
    station.keys("space")
    station.wait_for("ESC=Quit program")
    assert "NETSEND" not in station.screen().text
    station.keys("n")  # and the set-up screen no longer promises the default group
    station.wait_for("Until it holds an address, nothing is sent.")
    station.keys("space")
    station.wait_for("CURRENT NETWORK SETTINGS ARE:")
    station.type("0\n")
    station.wait_for("ESC=Quit program")


def test_raw16_leaves_at_the_pace_of_its_samples(network, station, tmp_path):
    # Longer than the test, so that the listener sees no repeat.
    frames = np.random.default_rng(5).integers(-30000, 30000, (8 * RATE, 2)).astype("<i2")
    path = Raw(RATE, frames).write(tmp_path / "iq16.raw")
    start_sender(station, network, path, ["raw16"], user={"Max DMA rate": 150})  # 1024 frames a block
    block = describe(network, GET_RAW)[4]
    assert block == 4096
    with network.socket() as inlet:
        inlet.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        inlet.bind(("", 50000))
        inlet.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + bytes(4))
        arrivals = []
        while len(arrivals) < 1500:
            data = inlet.recv(2000)
            arrivals.append((time.monotonic(), data))
    assert {len(data) for _, data in arrivals} == {1416}
    got = [Datagram(*WIRE.unpack(data)) for _, data in arrivals]
    assert all(b.sequence == (a.sequence + 1) % 65536 for a, b in zip(got, got[1:]))
    # Skip the first arrivals, which may have waited in the socket while it was being bound.
    (first, _), (last, _) = arrivals[100], arrivals[-1]
    per_second = (len(arrivals) - 101) / (last - first)
    print(f"{per_second:.1f} datagrams a second")
    assert per_second == pytest.approx(RATE * 4 / 1392, rel=0.02)
    assert all(d.offset == (d.sequence - 1) * 1392 % block for d in got)
    start = next(n for n, d in enumerate(got) if d.offset == 0)
    assert [d.offset for d in got[start:start + 4]] == [0, 1392, 2784, 80]
    assert is_stretch_of(payload(got[start:], "<i2").reshape(-1, 2), frames)


@pytest.mark.sanitized
def test_unruly_clients_harm_only_themselves(network, station, wide_band):
    start_sender(station, network, wide_band[0], ["raw16"])
    crowd = []
    for _ in range(20):
        crowd.append(network.socket(socket.SOCK_STREAM))
        crowd[-1].connect(CONTROL)
    slow, deaf, rude, liar = crowd[:4]
    for byte in struct.pack("<2i", LISTEN_FREQ, RATE // 2 * 1000):
        slow.send(bytes([byte]))
    deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    for _ in range(2000):  # answers that it never reads
        deaf.send(struct.pack("<2i", GET_RAW, 0))
    rude.send(struct.pack("<2i", GET_RAW, 0))
    rude.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    rude.close()  # with a reset
    liar.send(struct.pack("<3i", 41652, 1000, 5))
    assert liar.recv(1) == b""  # sent away

    def served():  # once the server has seen the rude one go, there is room again
        answer = ask(network, GET_RAW, 32)
        return len(answer) == 32 and struct.unpack("<8i", answer)[0] == RATE
    station.wait_until(served, "a newcomer to be served")
    # The station must end cleanly, which the fixture checks; under the sanitizers, with no report.



def test_a_sender_out_of_descriptors_says_so_and_waits_for_them_without_spinning(network, station, tmp_path):
    silence = Raw(RATE, np.zeros((RATE, 2), "<i2")).write(tmp_path / "silence.raw")  # a waterfall to read on
    start_sender(station, network, silence, ["raw16"])
    process = f"/proc/{station.process.pid}"
    serv = next(task for task in Path(f"{process}/task").iterdir() if (task / "comm").read_text().strip() == "Serv")

    def limit(count):
        subprocess.run(["prlimit", f"--pid={station.process.pid}", f"--nofile={count}:"], check=True)  # the soft limit

    def serv_ticks():
        return sum(map(int, (serv / "stat").read_text().rsplit(")", 1)[1].split()[11:13]))

    limit(len(list(Path(f"{process}/fd").iterdir())) + 2)
    crowd = [network.socket(socket.SOCK_STREAM) for _ in range(4)]
    for client in crowd:
        client.connect(CONTROL)  # the last two wait in the queue, keeping the listener readable
    station.wait_for("Control port cannot take a client: Too many open files.")
    ticks, start = serv_ticks(), time.monotonic()
    station.wait_until(lambda: time.monotonic() - start > 2, "a stretch to measure")
    assert serv_ticks() - ticks < 50  # of the 200 that two seconds hold; spinning took them all

    limit(1024)
    crowd[-1].sendall(struct.pack("<2i", GET_RAW, -1))
    crowd[-1].settimeout(30)
    assert struct.unpack("<8i", crowd[-1].recv(32, socket.MSG_WAITALL))[0] == RATE


def test_a_live_senders_correction_reaches_its_receiver(network, make_station, soundcards):
    bins = np.linspace(-1, 1, 2048, endpoint=False)
    desired = np.clip(10 * (0.95 - np.abs(bins)), 0, 1)
    response = desired * (1 + 0.2 * bins) * np.exp(2j * bins)
    fed = np.random.default_rng(3).integers(-3000, 3000, (RATE, 2)).astype("<i2")
    soundcards.feed("antenna", fed)
    sender, receiver = make_station(), make_station()
    (sender.folder / "dsp_ssb_corr").write_bytes(filter_block(RATE, response, desired))
    sender.env.update(soundcards.env)
    configure(sender, ["raw16"], user=live_receiver(soundcards, False, {"Rx da device no": -2}))
    sender.set_mode_parameters("ssb", RATE)
    sender.start(prefix=network.prefix)
    sender.keys("d")
    sender.wait_for_receiver()
    start_receiver(receiver, network, "raw16")
    receiver.wait_for_receiver()

    copy = record(receiver, "copy")
    stored = np.frombuffer(copy.filter_block, "<c8", 2048, 40)
    scale = np.linalg.norm(response) / np.linalg.norm(stored)
    assert np.abs(scale * stored - response).max() < 1e-4
    assert is_stretch_of(copy.samples[-4000:], np.tile(fed, (2, 1)))


def test_a_lost_datagram_leaves_a_gap_of_silence_and_no_shift(network, station):
    def frames(count):  # each frame tells its place in the stream
        places = count * 348 + np.arange(348)
        return np.column_stack([1 + places % 30000, 1 + places // 30000]).astype("<i2").tobytes()

    first = 65536 - 1200  # the stream wraps after about four seconds
    with FakeSender(network, GOOD_ANSWERS, payload=frames, first=first, lost=lambda n: n % 512 == 0 or n == 65535):
        start_receiver(station, network, "raw16")
        station.wait_for_receiver()
        copy = record(station, "copy", 8 * RATE * 4)
    silent = (copy.samples == 0).all(axis=1)
    places = (copy.samples[:, 0] - 1) + 30000 * (copy.samples[:, 1].astype(int) - 1)
    shift = places - np.arange(len(places))
    assert len(set(shift[~silent])) == 1  # nothing has moved
    lost_places = set(shift[~silent][0] + np.flatnonzero(silent))
    lost_counts = {place // 348 for place in lost_places}
    assert all(((first + count) % 65536 % 512 == 0 or (first + count) % 65536 == 65535) for count in lost_counts)
    assert len(lost_places) == 348 * len(lost_counts)  # whole datagrams
    assert {(first + count) % 65536 for count in lost_counts} >= {65535, 0}  # either side of the wrap
