"""Times reading every channel of a recording into NumPy with the rectool
package, inside one process: opening (the header and the walk over the
info blocks) and reading the samples, in seconds on one line.
Usage: python_read.py RECORDING [THREADS]"""

import sys
import time

import rectool

threads = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
started = time.perf_counter()
with rectool.open(sys.argv[1]) as recording:
    opened = time.perf_counter()
    segments = recording.read(threads=threads)
    done = time.perf_counter()
samples = sum(s.data.size for s in segments)
print(f"{opened - started:.4f} {done - opened:.4f} {samples}")
