#!/usr/bin/python3
"""The receiver bench's job as a GNU Radio 3.10 flowgraph, the peer that scripts/bench compares Nivora with.

    bench/peer_flowgraph.py FILE.wav [--buffer N] [--audio OUT.wav]

FILE is a WAV file of 16-bit I/Q, as the receiver bench writes it (2.4 MS/s). Every sample goes through a
16384-point windowed FFT with half overlap and its log power, as under the waterfall. One channel, 1 kHz below the
carrier 301 kHz above the centre, is taken out by a frequency-translating FIR filter decimating to 48 kS/s and a complex
band-pass of 300 to 2800 Hz decimating to 12 kS/s; its upper sideband, through an AGC, is resampled to 48 kHz
audio and written to a 16-bit WAV file. N is the size, in samples, of the buffers between the blocks that carry the
full-rate samples (the spectrum's buffers hold twice as many samples in transforms), and the most that a block is
given at a time.

It prints "<x> MS per CPU-second, <y> MS/s wall": the input samples that reached the audio file (audio frames
times the decimation), per second of the CPU time of all its threads and per second of the run's wall time.
"""
import argparse
import os
import struct
import sys
import tempfile
import time
from pathlib import Path

from gnuradio import analog, blocks, fft, filter, gr
from gnuradio.fft import window
from gnuradio.filter import firdes

POINTS = 16384
CHANNEL_HZ = 300e3
AUDIO_RATE, CHANNEL_RATE = 48_000, 12_000
LOW_HZ, HIGH_HZ = 300, 2800


def pcm_data(path):
    """The rate, channels, and offset and length in bytes of the samples of a 16-bit PCM WAV file."""
    with open(path, "rb") as file:
        riff, _, wave = struct.unpack("<4sI4s", file.read(12))
        if riff != b"RIFF" or wave != b"WAVE":
            sys.exit(f"{path}: not a WAV file")
        rate = channels = None
        while header := file.read(8):
            if len(header) < 8:
                break
            name, size = struct.unpack("<4sI", header)
            if name == b"fmt ":
                form, channels, rate, _, _, bits = struct.unpack("<HHIIHH", file.read(16))
                if form != 1 or bits != 16:
                    sys.exit(f"{path}: not 16-bit PCM")
                file.seek(size - 16 + size % 2, os.SEEK_CUR)
            elif name == b"data":
                if rate is None:
                    sys.exit(f"{path}: no format before the samples")
                return rate, channels, file.tell(), min(size, os.path.getsize(path) - file.tell())
            else:
                file.seek(size + size % 2, os.SEEK_CUR)
    sys.exit(f"{path}: no samples")


class Receiver(gr.top_block):

    def __init__(self, band, audio, buffer):
        super().__init__("peer receiver")
        rate, channels, offset, length = pcm_data(band)
        if channels != 2:
            sys.exit(f"{band}: {channels} channels, I/Q needs 2")
        first_decimation = rate // AUDIO_RATE
        if first_decimation * AUDIO_RATE != rate or first_decimation < 1:
            sys.exit(f"{band}: the rate {rate} is not a multiple of {AUDIO_RATE}")
        self.rate = rate

        source = blocks.file_source(2, str(band), False, offset // 2, length // 2)
        samples = blocks.interleaved_short_to_complex(False, False, 32768.0)
        self.connect(source, samples)

        # The spectrum: transforms starting every half transform, from two streams of vectors half a transform apart.
        even = blocks.stream_to_vector(gr.sizeof_gr_complex, POINTS)
        late = blocks.skiphead(gr.sizeof_gr_complex, POINTS // 2)
        odd = blocks.stream_to_vector(gr.sizeof_gr_complex, POINTS)
        both = blocks.interleave(gr.sizeof_gr_complex * POINTS)
        transform = fft.fft_vcc(POINTS, True, window.blackmanharris(POINTS), True, 1)
        power = blocks.complex_to_mag_squared(POINTS)
        level = blocks.nlog10_ff(10, POINTS, 0)
        self.connect(samples, even, (both, 0))
        self.connect(samples, late, odd, (both, 1))
        self.connect(both, transform, power, level, blocks.null_sink(gr.sizeof_float * POINTS))

        # The channel, its upper sideband and the audio.
        wide = filter.freq_xlating_fir_filter_ccc(
            first_decimation, firdes.low_pass(1, rate, 3000, 15000, window.WIN_HAMMING), CHANNEL_HZ, rate)
        narrow = filter.fir_filter_ccc(
            AUDIO_RATE // CHANNEL_RATE,
            firdes.complex_band_pass(1, AUDIO_RATE, LOW_HZ, HIGH_HZ, 300, window.WIN_HAMMING))
        sideband = blocks.complex_to_real()
        agc = analog.agc2_ff(0.1, 0.01, 0.3, 1.0)
        resampler = filter.rational_resampler_fff(AUDIO_RATE // CHANNEL_RATE, 1)
        self.audio = blocks.wavfile_sink(str(audio), 1, AUDIO_RATE, blocks.FORMAT_WAV, blocks.FORMAT_PCM_16, False)
        self.connect(samples, wide, narrow, sideband, agc, resampler, self.audio)

        for block in (source, samples, late, wide):
            block.set_min_output_buffer(buffer)
        for block in (even, odd, both, transform, power, level):
            block.set_min_output_buffer(max(4, 2 * buffer // POINTS))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("band", type=Path)
    parser.add_argument("--buffer", type=int, default=131072, metavar="N")
    parser.add_argument("--audio", type=Path, metavar="OUT.wav", help="where to keep the audio (default: dropped)")
    options = parser.parse_args()
    if not options.band.is_file():
        sys.exit(f"{options.band}: no such file")
    if options.buffer < POINTS:
        sys.exit(f"--buffer must be at least {POINTS}")

    gr.logging().set_default_level(gr.log_levels.warn)
    with tempfile.TemporaryDirectory() as folder:
        audio = options.audio or Path(folder) / "audio.wav"
        receiver = Receiver(options.band, audio, options.buffer)
        start, wall = os.times(), time.monotonic()
        receiver.run(options.buffer)
        wall, end = time.monotonic() - wall, os.times()
        cpu = end.user + end.system - start.user - start.system
        receiver.audio.close()
        frames = pcm_data(audio)[3] // 2
    heard = frames * receiver.rate / AUDIO_RATE
    print(f"{heard / cpu / 1e6:.1f} MS per CPU-second, {heard / wall / 1e6:.1f} MS/s wall")


if __name__ == "__main__":
    main()
