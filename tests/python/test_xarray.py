"""to_xarray on a recording and on a timeline of several: one DataArray a
continuous stretch, one across the gaps as `rectool export --gaps fill`
writes it, and lazy dask arrays that read only when computed."""

import os
import subprocess

import numpy as np
import pytest

import rectool
from conftest import expected_window
from recording_sets import DAMAGED, SECOND, make

xarray = pytest.importorskip("xarray")

RECTOOL = os.environ.get("REC2TXT_RECTOOL")

# A gap between recordings, an overlap between two, damage inside one and a
# jitter of less than an interval, which is no gap.
WEEK = {
    "a.rec": [(0, 100, {}), (SECOND, 100, {})],
    "b.rec": [(3 * SECOND + 5, 100, {}), (4 * SECOND + 5, 100, DAMAGED), (5 * SECOND + 5, 100, {})],
    "c.rec": [(5500, 100, {}), (6500 + 3, 100, {})],
}


@pytest.fixture(name="week")
def fixture_week(tmp_path):
    return make(tmp_path, WEEK)


def _ms(times):
    return times.astype("datetime64[ms]").astype(np.int64)


def test_a_recording_gives_one_data_array_a_stretch(timeline):
    with rectool.open(timeline.path) as recording:
        arrays = recording.to_xarray(salvage=True, channels=[3, 1])
        one = recording.to_xarray(start="2026-11-30T23:59:58.5Z", end="2026-12-01T00:00:00.5Z")
        none = recording.to_xarray(start="2026-12-01T01:00:00Z")
        header = recording.header
    expected = expected_window(timeline, [3, 1])
    assert len(arrays) == len(expected) == 4
    for array, (times, data) in zip(arrays, expected):
        assert array.dims == ("time", "channel") and array.dtype == np.int16
        np.testing.assert_array_equal(_ms(array["time"].values), times)
        np.testing.assert_array_equal(array.values, data)
        assert array["channel"].values.tolist() == [3, 1]
    assert isinstance(one, xarray.DataArray) and one.shape == (200, 3)
    assert none.shape == (0, 3)
    assert one.attrs["sample_rate"] == 100 and one.attrs["num_channels"] == 3
    assert one.attrs["first_block_time"] == str(header.first_block_time) + "Z"


def _export_filled(paths, salvage, fill_value=None):
    args = [RECTOOL, "export", *map(str, paths), "--gaps", "fill", "-o", "-"]
    args += ["--salvage"] if salvage else []
    args += ["--fill-value", str(fill_value)] if fill_value is not None else []
    run = subprocess.run(args, capture_output=True, text=True, check=False)
    assert run.returncode in (0, 2), run.stderr
    rows = [line.split(",") for line in run.stdout.splitlines()[1:]]
    times = np.array([row[0].rstrip("Z") for row in rows], dtype="datetime64[ms]")
    data = np.array([[float(v) if v else np.nan for v in row[1:]] for row in rows])
    return times, data


@pytest.mark.skipif(not RECTOOL, reason="rectool was not built")
@pytest.mark.parametrize("salvage", [False, True])
@pytest.mark.parametrize("chunks", [None, "file", 150])
def test_filled_gaps_are_those_of_export(week, salvage, chunks):
    times, data = _export_filled(week, salvage)
    _, valued = _export_filled(week, salvage, -32768)
    with rectool.open_many(week) as timeline:
        filled = timeline.to_xarray(chunks, fill=np.nan, salvage=salvage)
        marked = timeline.to_xarray(chunks, fill=-32768, dtype=np.int16, salvage=salvage)
    assert filled.dtype == np.float64 and marked.dtype == np.int16
    np.testing.assert_array_equal(_ms(filled["time"].values), _ms(times))
    np.testing.assert_array_equal(filled.values, data)
    np.testing.assert_array_equal(marked.values, valued)
    assert np.isnan(data).any() and len(np.unique(_ms(times))) == len(times)


def test_a_lazy_array_reads_when_computed_one_task_a_chunk(week, monkeypatch):
    calls = []
    read_parts = rectool._core.read_parts  # pylint: disable=protected-access

    def counted(path, *args):
        calls.append(os.path.basename(os.fsdecode(path)))
        return read_parts(path, *args)

    monkeypatch.setattr(rectool._core, "read_parts", counted)  # pylint: disable=protected-access
    with rectool.open_many(week) as timeline:
        eager = timeline.to_xarray(salvage=True)
        by_file = timeline.to_xarray("file", salvage=True)
        by_size = timeline.to_xarray(150, channels=2, salvage=True)
        assert calls == []
        # The stretches: a.rec; b.rec to the damage; b.rec after it, then c.rec
        # after an overlap; c.rec after the jitter goes on in the same stretch.
        assert [a.data.chunks[0] for a in by_file] == [(200,), (100,), (100,), (200,)]
        assert [a.data.chunks[0] for a in by_size] == [(200,), (100,), (100,), (200,)]
        assert all(len(a.data.__dask_graph__()) == len(a.data.chunks[0]) for a in by_file)
        # The instants are lazy too: a time coordinate without an index,
        # which would have to be computed to be made.
        assert all(a["time"].chunks == a.data.chunks[:1] and "time" not in a.indexes
                   and a["time"].dtype == np.dtype("datetime64[ms]") for a in by_file)
        computed = [a.compute() for a in by_file]
    assert calls == ["a.rec", "b.rec", "b.rec", "c.rec"]
    for lazy, mine in zip(computed, eager, strict=True):
        xarray.testing.assert_identical(lazy.set_xindex("time"), mine)
    indexed = by_file[3].set_xindex("time")
    assert indexed.sel(time="2026-12-01T00:00:06.503").values.tolist() == [1650, 2650]
    with rectool.open_many(week) as timeline:
        long = timeline.to_xarray(150, fill=0, dtype=np.int32, salvage=True)
    assert long.data.chunks[0][:2] == (200, 100) and long.dtype == np.int32


def test_a_lazy_array_fails_when_a_recording_changed_before_it_was_computed(week):
    with rectool.open_many(week) as timeline:
        lazy = timeline.to_xarray("file")[0]
    make(week[0].parent, {"a.rec": [(0, 100, {}), (SECOND, 90, {})]})
    with pytest.raises(rectool.RecordingError) as changed:
        lazy.compute()
    assert changed.value.error == "recording_changed"


@pytest.mark.parametrize("options, message", [
    ({"chunks": 0}, "chunks 0 is not None"),
    ({"chunks": "block"}, "chunks 'block' is not None"),
    ({"dtype": np.float32}, "dtype applies only with fill"),
    ({"fill": np.nan, "dtype": np.int16}, "no value of int16"),
    ({"fill": 70000, "dtype": np.int16}, "outside int16"),
    ({"fill": 0, "dtype": np.uint16}, "cannot hold every sample"),
])
def test_options_that_cannot_be_met_are_refused(week, options, message):
    with rectool.open_many(week) as timeline:
        with pytest.raises(ValueError, match=message):
            timeline.to_xarray(**options)
