"""A stand-in for an SDR-IP, CloudIQ or Afedri-NET on the loopback interface.

It obeys the same files as the stand-in libraries (see tests/fakes/receivers/fake_radio.h), and writes the same log.
"""
import contextlib
import select
import socket
import struct
import threading
import time

import numpy as np

STATE, FREQUENCY, GAIN, SAMPLE_RATE, PACKET_SIZE = 0x18, 0x20, 0x38, 0xB8, 0xC4
SET, REQUEST, AFEDRI = 0, 1, 7
AFEDRI_CLOCK = 80_000_000


class NetworkUnit:
    def __init__(self, folder, name=b"SDR-IP", port=0):
        self._folder, self._name = folder, name
        self._listener = socket.create_server(("127.0.0.1", port))
        self.port = self._listener.getsockname()[1]
        self.messages = []
        self._items = {}  # the parameters last set, by item
        self._closing = False
        self.refusing = threading.Event()  # set once an absent unit has stopped listening
        self._thread = threading.Thread(target=self._serve)
        self._thread.start()

    def close(self):
        self._closing = True
        self._thread.join()
        self._listener.close()

    def _serve(self):
        while not self._closing:
            self._follow_presence()
            if select.select([self._listener] * self._listening, [], [], 0.02)[0]:
                with self._listener.accept()[0] as link, contextlib.suppress(ConnectionError):
                    self._attend(link)
                self._note("close")

    _listening = True

    def _follow_presence(self):
        """An absent unit keeps its port but refuses connections."""
        present = not (self._folder / "radio_absent").exists()
        if present and not self._listening:
            self._listener.listen()
        if self._listening and not present:
            self._listener.close()
            self._listener = socket.socket()
            self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self._listener.bind(("127.0.0.1", self.port))
        self._listening = present
        (self.refusing.clear if present else self.refusing.set)()

    def _attend(self, link):
        self._due = None
        with socket.socket(type=socket.SOCK_DGRAM) as samples:
            while not self._closing:
                if select.select([link], [], [], 0.002)[0]:
                    if len(header := link.recv(2, socket.MSG_WAITALL)) < 2:
                        return
                    message = header + link.recv(header[0] - 2, socket.MSG_WAITALL)
                    if (self._folder / "radio_resets").exists():  # a unit that fails: the link ends with a reset
                        link.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        return
                    if not self._silent():
                        link.sendall(self._answer(message))
                while self._due and self._due < time.monotonic():
                    datagram = self._datagram()
                    if not self._silent():
                        samples.sendto(datagram, ("127.0.0.1", self.port))

    def _silent(self):
        return (self._folder / "radio_silent").exists()

    def _note(self, line):
        with (self._folder / "radio.log").open("a") as log:
            print(line, file=log)

    def _number(self, item):
        return struct.unpack_from("<I", self._items[item], 1)[0]

    def _answer(self, message):
        self.messages.append(message)
        kind, item, parameters = message[1] >> 5, message[2], message[4:]
        if kind == REQUEST:
            parameters = {1: self._name + b"\0", 2: b"SN1234\0", 3: b"\x09\0", 4: parameters + b"\x68\0",
                          9: b"SDR\x03"}.get(item) or self._items.get(item, bytes(6))
        elif kind == AFEDRI:
            parameters = struct.pack("<Q", {0x3F: 2_400_000, 0x55: AFEDRI_CLOCK >> 16 * parameters[0]}.get(message[3], 0))
        else:
            self._set(item, parameters)
        return struct.pack("<H", 4 + len(parameters)) + message[2:4] + parameters

    def _set(self, item, parameters):
        self._items[item] = parameters
        if item == FREQUENCY:
            self._note(f"frequency {self._number(FREQUENCY)}")
        elif item == GAIN:
            self._note(f"gain {parameters[1]}")
        elif item == STATE:
            self._due = time.monotonic() if parameters[1] == 2 else None
            self._sequence, self._phase = 0, 0
            self._carrier = float((self._folder / "radio_carrier").read_text())

    def _datagram(self):
        wide, small = self._items[STATE][2] >> 7, self._items.get(PACKET_SIZE, b"\0")[0]
        pairs, rate = [[256, 128], [240, 64]][wide][small], self._number(SAMPLE_RATE)
        cycles = (self._carrier - self._number(FREQUENCY)) / rate
        phases = self._phase + cycles * np.arange(pairs + 1)
        tone = np.exp(2j * np.pi * phases[:-1]).view(float) * (4000 if abs(cycles) < 0.5 else 0)
        values = np.rint(tone * 256 ** wide + np.random.normal(0, 0.5, 2 * pairs)).astype("<i4")
        payload = values.view(np.uint8).reshape(-1, 4)[:, :2 + wide].tobytes()
        datagram = struct.pack("<HH", 0x8000 + 4 + len(payload), self._sequence) + payload
        self._sequence, self._phase = self._sequence % 65535 + 1, phases[-1] % 1
        self._due += pairs / rate
        return datagram
