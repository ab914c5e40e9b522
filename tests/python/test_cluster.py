"""A per-channel mean over several recordings computed by dask's
distributed scheduler on two worker processes, equal to NumPy's."""

import pathlib
import subprocess
import sys

import pytest

from conftest import DAY
from recording_writer import Writer, ramp

pytest.importorskip("xarray")
pytest.importorskip("distributed")

SCRIPT = pathlib.Path(__file__).with_name("cluster_mean.py")


def test_a_cluster_computes_the_mean_that_numpy_does(tmp_path):
    # Six hourly recordings of 2 channels at 100 per second, ten one-minute
    # blocks each, the fourth starting after a gap of a minute.
    for hour in range(6):
        writer = Writer(sample_rate=100, channels=2)
        for minute in range(10):
            ms = (DAY + hour * 3600 + (minute + (hour == 3)) * 60) * 1000
            writer.block(ms % 86_400_000, ramp(6000, 2, base=hour * 7 + minute, step=3),
                         date=ms // 1000)
        writer.save(tmp_path / f"hour{hour}.rec")
    run = subprocess.run([sys.executable, str(SCRIPT), str(tmp_path)], capture_output=True,
                         text=True, timeout=150, check=False, cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "0 reads here" in run.stdout
