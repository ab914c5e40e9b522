"""Times the rectool package on timelines, inside one process, in seconds
on one line: open_many of a directory of recordings, the lazy array of
all of them (to_xarray with one chunk a file, gaps filled), and the
per-channel mean of a second directory's recordings computed from such an
array on dask's threads, beside the same mean from read() with NumPy.
Usage: python_timeline.py LARGE-DIRECTORY DIRECTORY"""

import sys
import time
import warnings

import numpy as np

import rectool

warnings.simplefilter("ignore", rectool.RecordingWarning)
started = time.perf_counter()
with rectool.open_many(sys.argv[1]) as many:
    opened = time.perf_counter()
    many.to_xarray(chunks="file", fill=np.nan)
    made = time.perf_counter()
with rectool.open_many(sys.argv[2]) as few:
    begun = time.perf_counter()
    lazy = few.to_xarray(chunks="file", fill=np.nan).mean("time").compute().values
    computed = time.perf_counter()
    eager = np.mean(np.concatenate([s.data for s in few.read()]), axis=0, dtype=np.float64)
    read = time.perf_counter()
assert np.allclose(lazy, eager, rtol=1e-12)
print(f"{opened - started:.4f} {made - opened:.4f} {computed - begun:.4f} {read - computed:.4f}")
