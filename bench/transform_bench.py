"""Runs transform_bench and sets each of our times beside FFTW's."""
import json
import math
import subprocess
from collections import defaultdict

COLUMNS = {"first/simd": "First FFT, SIMD", "first/default": "First FFT, default",
           "back/default": "Back-transform", "second/default": "Second FFT"}
# The first FFT's whole job (loading, window, transform) beside FFTW's transform alone.
ALONE = {"first/simd": "SIMD to FFTW's transform alone", "first/default": "Default to FFTW's transform alone",
         "first/rings": "SIMD in long rings to FFTW's transform alone"}


def best_times(program, prefix=()):
    """Nanoseconds by job/side/size. The runs are shuffled and the best kept, so a busy moment hurts nobody."""
    output = subprocess.run([*prefix, program, "--benchmark_format=json", "--benchmark_min_time=0.02",
                             "--benchmark_repetitions=7", "--benchmark_enable_random_interleaving"],
                            check=True, capture_output=True).stdout
    times = defaultdict(lambda: math.inf)
    for run in json.loads(output)["benchmarks"]:
        if run["run_type"] == "iteration":
            times[run["name"]] = min(times[run["name"]], run["cpu_time"])
    return dict(times)


def table(program, prefix=()):
    times = best_times(program, prefix)

    def cell(column, size):
        ours, peers = times.get(f"{column}/{size}"), times.get(f"{column.split('/')[0]}/fftw/{size}")
        return f"{ours / 1000:.1f} µs, {ours / peers:.2f} x" if ours else ""

    def alone(column, size):
        ours, peers = times.get(f"{column}/{size}"), times.get(f"first/alone/{size}")
        return f"{ours / peers:.2f} x" if ours and peers else ""

    sizes = sorted({int(name.split("/")[-1]) for name in times})
    return [["Points", *COLUMNS.values(), *ALONE.values()],
            *([size, *(cell(column, size) for column in COLUMNS), *(alone(column, size) for column in ALONE)]
              for size in sizes)]
