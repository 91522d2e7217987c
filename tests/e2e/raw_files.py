"""Raw recordings and correction files, read and written from their documented layout."""
import struct
from dataclasses import dataclass

import numpy as np

DWORD, TWO_CHANNELS, IQ = 1, 2, 4


def pack18(samples):
    words = np.asarray(samples, "<i4").reshape(-1, 4)
    extra = (((words >> 14) & 3) << np.arange(0, 8, 2)).sum(axis=1).astype(np.uint8)
    return np.column_stack([(words >> 16).astype("<i2").view(np.uint8), extra]).tobytes()


def unpack18(data):
    groups = np.frombuffer(data[:len(data) // 9 * 9], np.uint8).reshape(-1, 9)
    upper = groups[:, :8].copy().view("<i2").astype("<i4")
    return (upper << 16 | (groups[:, 8:].astype("<i4") >> np.arange(0, 8, 2) & 3) << 14 | 0x2000).astype("<i4").ravel()


def filter_block(rate, response, desired):
    """A full set for one I/Q channel."""
    size = len(desired)
    header = struct.pack("<10i", size.bit_length() - 1, size, 3, IQ, 0, rate, 1, 0, 0, 0)
    return header + np.asarray(response, "<c8").tobytes() + np.asarray(desired, "<f4").tobytes() + header


def iq_block(rate, rf_channels, segments=1):
    """A balance correction of `segments` segments, each holding four complex values for each RF channel."""
    header = struct.pack("<10i", segments, IQ, rate, rf_channels, 0x3b5f0001, 0, 0, 0, 0, 0)
    return header + np.full(4 * segments * rf_channels, 0.01 - 0.02j, "<c8").tobytes() + header


@dataclass
class Raw:
    rate: int
    samples: np.ndarray  # [frame, channel], 16 or 32 bits
    mode: int = IQ
    center_mhz: float = 144.1
    direction: int = 1
    start_time: float = 3600
    rf_channels: int = 1
    format_word: int = -1
    filter_block: bytes = b""
    iq_block: bytes = b""

    HEADER = struct.Struct("<iddiiiiiB")

    def write(self, path):
        wide = self.samples.dtype.itemsize == 4
        header = self.HEADER.pack(self.format_word, self.start_time, self.center_mhz, self.direction, self.mode | wide,
                                  self.rf_channels, self.samples.shape[1], self.rate,
                                  bool(self.filter_block) | 2 * bool(self.iq_block))
        corrections = self.filter_block + self.iq_block
        path.write_bytes(header + corrections + (pack18(self.samples) if wide else self.samples.tobytes()))
        return path

    @classmethod
    def read(cls, path):
        data = path.read_bytes()
        word, time, mhz, direction, mode, rf, ad, rate, flags = cls.HEADER.unpack_from(data)
        assert word in (-1, -2) and flags in (0, 1)
        start = end = cls.HEADER.size
        if flags:
            words = struct.unpack_from("<10i", data, start)
            end += 80 + (words[7] or words[1]) * (8 * rf + 4)
        samples = unpack18(data[end:]) if mode & DWORD else np.frombuffer(data[end:], "<i2")
        return cls(rate, samples.reshape(-1, ad), mode, mhz, direction, time, rf, word, data[start:end])


def is_stretch_of(part, whole):
    """Whether the frames `part` follow one another in `whole`, whose frames all differ."""
    for start in np.flatnonzero((whole == part[0]).all(axis=1)):
        if np.array_equal(whole[start:start + len(part)], part):
            return True
    return False


def record(station, name, size=100_000):
    """Records that many bytes of the station's input with S."""
    path = station.recordings / f"{name}.raw"
    station.type(f"s{name}\n")
    station.wait_until(lambda: path.exists() and path.stat().st_size > size, "the recording to grow")
    station.keys("s")
    station.wait_until(lambda: "WRAW" not in station.threads(), "the recorder to stop")
    return Raw.read(path)
