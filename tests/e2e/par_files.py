"""Reads and writes the program's parameter files, so that a test can begin where it matters."""
import re

# A normal operator at 1024 x 768, with the input and the output disabled.
USERINT = {
    "vga mode": 12, "Screen width (%)": -1024, "Screen height (%)": -768, "font scale": 2, "mouse speed": 8,
    "Max DMA rate": 300, "Process priority": 0, "Native ALSA": 0, "Rx input mode": -1, "Rx rf channels": 0,
    "Rx ad channels": 0, "Rx ad speed": 0, "Rx ad device no": -2, "Rx ad mode": 0, "Rx da mode": 0,
    "Rx da device no": -2, "Rx min da speed": 0, "Rx max da speed": 0, "Rx max da channels": 0,
    "Rx max da bytes": 0, "Rx min da channels": 0, "Rx min da bytes": 0, "Rx soundcard radio": 0,
    "Converter Hz": 0, "Converter MHz": 0, "Converter mode": 0, "network flag": 0, "Tx ad speed": 0,
    "Tx da speed": 0, "Tx ad device no": 0, "Tx da device no": -1, "Tx da channels": 0, "Tx ad channels": 0,
    "Tx da bytes": 0, "Tx ad bytes": 0, "Tx enable": 0, "Tx pilot tone dB": 0, "Tx pilot microsec.": 0,
    "Tx soundcard radio": 0, "Operator skil": 2, "Max blocked CPUs": 0, "Timer resolution": 0, "Autostart": 0,
    "Rx ad latency": 0, "Rx da latency": 0, "Tx ad latency": 0, "Tx da latency": 0, "Sample shift": 0,
    "Min DMA rate": 30, "Use ExtIO": 0, "ExtIO type": 0, "Transceiver mode": 0, "PTT control": 0,
    "check": 2230408,
}

# Those of SSB; they serve for every mode.
GENPARM = {
    "First FFT bandwidth (Hz)": 100, "First FFT window (power of sin)": 2, "First forward FFT version": 0,
    "First FFT no of b threads": 0, "First FFT storage time (s)": 1, "First FFT amplitude": 2000,
    "Main waterfall saturate limit": 0, "Enable correlation spectrum": 0, "Enable second FFT": 0,
    "First backward FFT version": 0, "Sellim maxlevel": 12000, "First backward FFT att. N": 6,
    "Second FFT bandwidth factor in powers of 2": 2, "Second FFT window (power of sin)": 2,
    "Second forward FFT version": 0, "Second forward FFT att. N": 7, "Second FFT storage time (s)": 5,
    "Enable AFC/SPUR/DECODE": 0, "AFC lock range Hz": 0, "AFC max drift Hz/minute": 100,
    "Enable Morse decoding": 0, "Max no of spurs to cancel": 0, "Spur timeconstant (0.1sec)": 5,
    "First mixer bandwidth reduction in powers of 2": 4, "First mixer no of channels": 1,
    "Third FFT window (power of sin)": 2, "Baseband storage time (s)": 2, "Output delay margin (ms)": 100,
    "Output sampling speed (Hz)": 48000, "Default output mode": 1, "Audio expander exponent": 3,
    "Baseband waterfall saturate limit": 0, "No of averages in meter.txt": 0, "A/D speed": 0, "Check": 415,
}

# The baseband window where it lies by default at 1024 x 768, with the filter of CW and the AGC on.
BASEBAND = {
    "ytop": 270, "ybottom": 499, "xleft": 2, "xright": 514, "yborder": 346, "fft3 avgnum": 50, "pixels/point": 1,
    "coh factor": 3, "delay points": 4, "AGC flag": 1, "AGC attack": 2, "AGC release": 4, "AGC hang": 2,
    "Waterfall avgnum": 50, "Mouse wheel step": 0, "Oscill ON": 0, "Arrow mode": 0, "Filter FIR/FFT": 1,
    "Filter shift": 0, "FM mode": 0, "FM subtract": 0, "FM factor": 10, "ch2 phase": 0, "Squelch level": 0,
    "Squelch time": 0, "Squelch point": 0, "check": 8880309, "filter flat": 250.0, "filter curved": 50.0,
    "yzero": 1.0, "yrange": 4096.0, "dB/pixel": 0.0, "yfac pwr": 0.0, "yfac log": 0.0, "bandwidth": 50.0,
    "first freq": 0.0, "BFO freq": 600.0, "Output gain": 100.0, "Waterfall gain": 1.0, "Waterfall zero": 20.0,
    "Oscill gain": 0.1,
}

MODES = ["wcw", "cw", "hsms", "ssb", "fm", "am", "qrss", "txtest", "test", "tune", "radar"]


def mode_letter(mode):
    return chr(ord("A") + MODES.index(mode))


def changed(values, changes):
    assert set(changes) <= set(values), f"no such keys: {set(changes) - set(values)}"
    return {**values, **changes}


def write(path, values, heading=""):
    path.write_text(heading + "".join(f"{key} [{value}]\n" for key, value in values.items()))


def read(path):
    pairs = re.findall(r"^(.+?) *\[(-?[\d.]+)\]$", path.read_text(), re.MULTILINE)
    return {key: float(value) if "." in value else int(value) for key, value in pairs}


def edit(path, changes):
    """Changes some values of a file that the program has written."""
    text = path.read_text()
    for key, value in changes.items():
        text, count = re.subn(rf"(?m)^{re.escape(key)} *\[.*\]$", f"{key} [{value}]", text)
        assert count == 1, f"{path.name} has no {key!r}"
    path.write_text(text)
