"""Recordings and timelines as xarray DataArrays, in memory or as lazy dask
arrays that read their samples, and make their instants, where they are
computed.

xarray, and dask for lazy arrays, are imported only here, so that reading
into NumPy needs neither."""

import warnings

import numpy as np

from . import _core
from ._file import system_path

_DIMS = ("time", "channel")


def _import(module, package, what):
    try:
        return __import__(module, fromlist=["_"])
    except ImportError:
        raise ImportError(f"{what} needs {module} (Debian package {package})") from None


def _dask_array():
    return _import("dask.array", "python3-dask", "to_xarray(chunks=...)")


def _attributes(recording):
    """The first header's fields, as attributes that netCDF can store."""
    header = recording.header
    attrs = {
        name: getattr(header, name)
        for name in ("header_check", "sample_rate", "samples_per_second", "num_channels",
                     "ms_per_sample", "flag_len")
    }
    for name in ("first_block_time", "last_block_time"):
        value = getattr(header, name)
        if value is not None:
            attrs[name] = str(value) + "Z"
    attrs["recordings"] = len(getattr(recording, "recordings", (recording,)))
    station = recording.station
    if station is not None:
        for name in ("network", "station", "location", "latitude", "longitude", "elevation",
                     "site", "station_file", "mapping"):
            value = getattr(station, name)
            if value is not None:
                attrs[name] = value
    return attrs


def _channel_coords(recording, chosen):
    """The channel numbers, and with a station each channel's code, name,
    orientation, depth and sensitivity along them (NaN where not known)."""
    coords = {"channel": np.array(chosen, dtype=np.int32)}
    station = recording.station
    if station is None:
        return coords
    channels = [station.channel(number) for number in chosen]
    coords["code"] = ("channel", np.array([c.code for c in channels], dtype=object))
    coords["name"] = ("channel", np.array([c.name for c in channels], dtype=object))
    for fact in ("azimuth", "dip", "depth"):
        coords[fact] = ("channel", np.array(
            [np.nan if getattr(c, fact) is None else getattr(c, fact) for c in channels]))
    coords["sensitivity"] = ("channel", np.array(
        [np.nan if c.sensitivity is None else c.sensitivity.value for c in channels]))
    return coords


def _data_type(fill, dtype):
    """The dtype of a filled array: float64 unless asked, and one that holds the fill."""
    chosen = np.dtype(np.float64 if dtype is None else dtype)
    if chosen.kind in "iu":
        if not (isinstance(fill, (int, np.integer)) or np.isfinite(fill) and float(fill).is_integer()):
            raise ValueError(f"fill {fill!r} is no value of {chosen}")
        limits = np.iinfo(chosen)
        if not limits.min <= int(fill) <= limits.max:
            raise ValueError(f"fill {fill!r} is outside {chosen}")
        if chosen.kind == "u" or chosen.itemsize < 2:
            raise ValueError(f"{chosen} cannot hold every sample")
    elif chosen.kind != "f":
        raise ValueError(f"a filled array is of an integer or floating dtype, not {chosen}")
    return chosen


class _Stretch:
    """A continuous stretch of a read: the instant of each part's first
    sample (ms since 1970) and its sample count, and its times and data,
    NumPy or dask arrays; what the filling asks of it follows from the parts
    alone, so that nothing lazy is computed for it."""

    def __init__(self, starts, counts, ms, times, data):
        self.starts, self.counts, self.ms = starts, counts, ms
        self.times, self.data = times, data

    def time_of_row(self, row):
        before = np.cumsum(self.counts) - self.counts
        part = int(np.searchsorted(before, row, side="right")) - 1
        return int(self.starts[part] + (row - before[part]) * self.ms)

    @property
    def rows(self):
        return int(self.counts.sum())

    @property
    def last_time(self):
        return self.time_of_row(self.rows - 1)

    def rows_up_to(self, instant):
        """How many rows, from the first, lie at or before an instant."""
        taken = np.clip((instant - self.starts) // self.ms + 1, 0, self.counts)
        return int(taken.sum())

    def after(self, row):
        """The rows from `row` on, as a stretch."""
        return self.times[row:], self.data[row:]


# --- the stretches of a read, in memory or lazy ----------------------------------


def _part_starts(blocks, ms, index, first):
    return blocks["start"][index].astype(np.int64) + first * ms


def _parts(plan_stretch):
    parts = np.array(plan_stretch, dtype=np.int64).reshape(-1, 3)
    return parts[:, 0], parts[:, 1], parts[:, 2]


def _eager_stretches(recording, core, plan, channels, start_ms, end_ms, salvage):
    ms = recording.header.ms_per_sample
    read = core.read(list(channels), start_ms, end_ms, salvage, 0)
    stretches = []
    for parts, (times, data) in zip(plan, read, strict=True):
        index, first, count = _parts(parts)
        stretches.append(_Stretch(_part_starts(recording.blocks, ms, index, first), count, ms,
                                  times.view("datetime64[ms]"), data))
    return stretches


def _sources(recording):
    """The recording of each block, as an index into the system paths of
    the recordings."""
    blocks = recording.blocks
    if "file" in blocks.dtype.names:
        return blocks["file"], [system_path(m.path) for m in recording.recordings]
    return np.zeros(len(blocks), np.uint32), [system_path(recording.path)]


def _chunk_ends(files, count, chunks):
    """Where the chunks of a stretch end, in parts: at every change of
    recording, and with a size after the first part that reaches it."""
    ends = []
    rows = 0
    for i in range(len(count)):
        rows += int(count[i])
        last = i == len(count) - 1
        if last or files[i + 1] != files[i] or (chunks != "file" and rows >= chunks):
            ends.append(i + 1)
            rows = 0
    return ends


def read_chunk(path, num_channels, sample_rate, rows, firsts, counts, channels):
    """A task of a lazy array: the samples of some blocks of one recording."""
    return _core.read_parts(path, num_channels, sample_rate, rows, firsts.tolist(),
                            counts.tolist(), channels.tolist())


def chunk_times(starts, counts, ms):
    """A task of a lazy time coordinate: the instants of some blocks' samples."""
    offsets = np.arange(counts.sum(), dtype=np.int64) - np.repeat(np.cumsum(counts) - counts,
                                                                  counts)
    return (np.repeat(starts, counts) + offsets * ms).view("datetime64[ms]")


def _lazy_array(name, layer, sizes, width, dtype):
    from dask.highlevelgraph import HighLevelGraph  # pylint: disable=import-outside-toplevel

    graph = HighLevelGraph.from_collections(name, layer, dependencies=())
    chunks = (tuple(sizes),) if width is None else (tuple(sizes), (width,))
    meta = np.empty((0,) * len(chunks), dtype)
    return _dask_array().Array(graph, name, chunks=chunks, dtype=dtype, meta=meta)


def _lazy_stretches(recording, plan, channels, chunks):
    from dask.base import tokenize  # pylint: disable=import-outside-toplevel

    blocks = recording.blocks
    files, paths = _sources(recording)
    header = recording.header
    ms = header.ms_per_sample
    wanted = np.array(channels, dtype=np.int32)
    stretches = []
    for parts in plan:
        index, first, count = _parts(parts)
        starts = _part_starts(blocks, ms, index, first)
        token = tokenize(paths, index, first, count, wanted, header.sample_rate)
        reads, times, sizes, begin = {}, {}, [], 0
        for end in _chunk_ends(files[index], count, chunks):
            part = slice(begin, end)
            reads[("rectool-read-" + token, len(sizes), 0)] = (
                read_chunk, paths[files[index[begin]]], header.num_channels, header.sample_rate,
                blocks[index[part]], first[part].astype(np.int32), count[part].astype(np.int32),
                wanted)
            times[("rectool-times-" + token, len(sizes))] = (
                chunk_times, starts[part], count[part], ms)
            sizes.append(int(count[part].sum()))
            begin = end
        stretches.append(_Stretch(
            starts, count, ms,
            _lazy_array("rectool-times-" + token, times, sizes, None, "datetime64[ms]"),
            _lazy_array("rectool-read-" + token, reads, sizes, len(wanted), np.int16)))
    return stretches


# --- one array across the gaps ---------------------------------------------------


def _filled(stretches, ms, width, fill, dtype, lazy):
    """One time line, as rectool export --gaps fill writes it: each gap
    filled with rows of the fill value one interval apart, and of a later
    stretch the samples at or before the last one taken left out."""
    arrays = _dask_array() if lazy else np
    times, pieces = [], []
    last = None
    for stretch in stretches:
        skip = 0 if last is None else stretch.rows_up_to(last)
        if skip == stretch.rows:
            continue
        if last is not None:
            gap = stretch.time_of_row(skip) - last - ms
            missing = gap // ms if gap >= ms else 0
            if missing:
                times.append((last + ms * arrays.arange(1, missing + 1, dtype=np.int64))
                             .astype("datetime64[ms]"))
                pieces.append(arrays.full((missing, width), fill, dtype=dtype))
        stretch_times, data = stretch.after(skip)
        times.append(stretch_times)
        pieces.append(data.astype(dtype))
        last = stretch.last_time
    if not pieces:
        return np.empty(0, "datetime64[ms]"), np.empty((0, width), dtype)
    return arrays.concatenate(times), arrays.concatenate(pieces)


def _data_array(xarray, times, data, coords, attrs):
    if isinstance(times, np.ndarray):
        return xarray.DataArray(data, dims=_DIMS, coords={"time": times, **coords},
                                name="samples", attrs=attrs)
    # Lazy instants stay lazy: a coordinate without an index, which xarray
    # would make by computing them.
    array = xarray.DataArray(data, dims=_DIMS, coords={"instant": ("time", times), **coords},
                             name="samples", attrs=attrs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        return array.rename({"instant": "time"})


def to_xarray(recording, chunks=None, fill=None, *, channels=None, start=None, end=None,
              salvage=False, dtype=None):
    """See Recording.to_xarray."""
    xarray = _import("xarray", "python3-xarray", "to_xarray")
    if chunks is not None and chunks != "file" and (
            isinstance(chunks, bool) or not isinstance(chunks, (int, np.integer)) or chunks < 1):
        raise ValueError(f"chunks {chunks!r} is not None, 'file' or a number of samples above 0")
    if fill is None and dtype is not None:
        raise ValueError("dtype applies only with fill: the samples are int16")
    value_type = None if fill is None else _data_type(fill, dtype)
    if chunks is not None:
        _dask_array()
    core, chosen, start_ms, end_ms = recording._request(channels, start, end)
    plan = core.plan(start_ms, end_ms, salvage)
    recording._warn_of_damage(salvage, 3, start_ms, end_ms)
    if chunks is None:
        stretches = _eager_stretches(recording, core, plan, chosen, start_ms, end_ms, salvage)
    else:
        stretches = _lazy_stretches(recording, plan, chosen, chunks)
    attrs = _attributes(recording)
    coords = _channel_coords(recording, chosen)
    if fill is not None:
        times, data = _filled(stretches, recording.header.ms_per_sample, len(chosen), fill,
                              value_type, chunks is not None)
        return _data_array(xarray, times, data, coords, attrs)
    if len(stretches) == 1:
        return _data_array(xarray, stretches[0].times, stretches[0].data, coords, attrs)
    if not stretches:
        return _data_array(xarray, np.empty(0, "datetime64[ms]"),
                           np.empty((0, len(chosen)), np.int16), coords, attrs)
    return [_data_array(xarray, s.times, s.data, coords, attrs) for s in stretches]
