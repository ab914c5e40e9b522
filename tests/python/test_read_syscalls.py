"""One read() maps no memory per block: the decoding threads read each block
with one pread, and nothing probes the page cache ahead of them. Counted
with strace around the read() alone, on recordings of 400 and of 4000
blocks; the counts may not grow with the blocks."""

import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

from recording_writer import Writer

STRACE = shutil.which("strace")
pytestmark = pytest.mark.skipif(STRACE is None, reason="strace is not installed")

BEGIN = "/rectool-test-marker/begin-read"
END = "/rectool-test-marker/end-read"

# Opens the recording, then reads every channel between two markers that
# strace sees as failed access() calls.
SCRIPT = f"""
import os, sys
import rectool
with rectool.open(sys.argv[1]) as recording:
    os.access({BEGIN!r}, os.F_OK)
    segments = recording.read()
    os.access({END!r}, os.F_OK)
print(sum(s.data.shape[0] for s in segments))
"""


def recording_of(path, blocks):
    """Two channels at 100 per second, blocks of 20 samples a channel
    without gaps, a third of them two bytes wide."""
    writer = Writer(sample_rate=100, channels=2)
    rows = np.arange(20, dtype=np.int64)[:, None]
    for block in range(blocks):
        samples = ((rows * 97 + block * 31 + np.array([0, 5000])) % 600 - 300)
        writer.block(36_000_000 + block * 200, samples.astype(np.int16))
    return writer.save(path)


def calls_during_read(path, tmp_path):
    """mmap and mincore calls of every thread between the markers."""
    log = tmp_path / f"{path.stem}.strace"
    result = subprocess.run(
        [STRACE, "-f", "-qq", "-o", str(log), "-e", "trace=access,faccessat,faccessat2,mmap,mincore",
         sys.executable, "-c", SCRIPT, str(path)],
        capture_output=True, text=True, env=os.environ, check=False)
    assert result.returncode == 0, result.stderr
    lines = log.read_text().splitlines()
    begin = next(i for i, line in enumerate(lines) if BEGIN in line)
    end = next(i for i, line in enumerate(lines) if END in line)
    counts = {"mmap": 0, "mincore": 0}
    for line in lines[begin + 1:end]:
        called = re.match(r"^(?:\d+\s+)?(mmap|mincore)\(", line)
        if called:
            counts[called.group(1)] += 1
    return int(result.stdout), counts


def test_one_read_makes_a_bounded_number_of_mmap_and_mincore_calls(tmp_path):
    few_rows, few = calls_during_read(recording_of(tmp_path / "few.rec", 400), tmp_path)
    many_rows, many = calls_during_read(recording_of(tmp_path / "many.rec", 4000), tmp_path)
    assert (few_rows, many_rows) == (400 * 20, 4000 * 20)
    assert many["mincore"] == 0, many
    # Thread stacks, allocator arenas and the arrays themselves: a few per
    # thread, whatever the number of blocks. (How many arenas the threads
    # make depends on how often they meet in the allocator.)
    threads = len(os.sched_getaffinity(0))
    assert many["mmap"] <= few["mmap"] + 2 * threads + 16, (few, many)
    assert many["mmap"] < 400, many
