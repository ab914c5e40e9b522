"""Recordings and timelines as xarray DataArrays, in memory or as lazy dask
arrays that read their samples where they are computed.

xarray, and dask for lazy arrays, are imported only here, so that reading
into NumPy needs neither."""

import numpy as np

from . import _core
from ._recording import _system_path

_DIMS = ("time", "channel")


def _import(module, package, what):
    try:
        return __import__(module, fromlist=["_"])
    except ImportError:
        raise ImportError(f"{what} needs {module} (Debian package {package})") from None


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
    return attrs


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


# --- the stretches of a read, in memory or lazy ----------------------------------


def _eager_stretches(core, channels, start_ms, end_ms, salvage):
    return [(times.view("datetime64[ms]"), data)
            for times, data in core.read(list(channels), start_ms, end_ms, salvage, 0)]


def _sources(recording):
    """The recording of each block, as an index into the system paths of
    the recordings."""
    blocks = recording.blocks
    if "file" in blocks.dtype.names:
        return blocks["file"], [_system_path(m.path) for m in recording.recordings]
    return np.zeros(len(blocks), np.uint32), [_system_path(recording.path)]


def _parts(plan_stretch):
    parts = np.array(plan_stretch, dtype=np.int64).reshape(-1, 3)
    return parts[:, 0], parts[:, 1], parts[:, 2]


def _stretch_times(blocks, ms, index, first, count):
    """The instant of every row of a stretch, from the blocks' starts."""
    starts = blocks["start"][index].astype(np.int64) + first * ms
    offsets = np.arange(count.sum(), dtype=np.int64) - np.repeat(np.cumsum(count) - count, count)
    return (np.repeat(starts, count) + offsets * ms).view("datetime64[ms]")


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


def _lazy_stretches(recording, plan, channels, chunks):
    dask_array = _import("dask.array", "python3-dask", "to_xarray(chunks=...)")
    from dask.base import tokenize  # pylint: disable=import-outside-toplevel
    from dask.highlevelgraph import HighLevelGraph  # pylint: disable=import-outside-toplevel

    blocks = recording.blocks
    files, paths = _sources(recording)
    header = recording.header
    wanted = np.array(channels, dtype=np.int32)
    stretches = []
    for stretch in plan:
        index, first, count = _parts(stretch)
        times = _stretch_times(blocks, header.ms_per_sample, index, first, count)
        name = "rectool-read-" + tokenize(paths, index, first, count, wanted, header.sample_rate)
        layer, sizes, begin = {}, [], 0
        for end in _chunk_ends(files[index], count, chunks):
            part = slice(begin, end)
            layer[(name, len(sizes), 0)] = (
                read_chunk, paths[files[index[begin]]], header.num_channels, header.sample_rate,
                blocks[index[part]], first[part].astype(np.int32), count[part].astype(np.int32),
                wanted)
            sizes.append(int(count[part].sum()))
            begin = end
        graph = HighLevelGraph.from_collections(name, layer, dependencies=())
        data = dask_array.Array(graph, name, chunks=(tuple(sizes), (len(wanted),)),
                                dtype=np.int16, meta=np.empty((0, 0), np.int16))
        stretches.append((times, data))
    return stretches


# --- one array across the gaps ---------------------------------------------------


def _filled(stretches, ms, width, fill, dtype, lazy):
    """One time line, as rectool export --gaps fill writes it: each gap
    filled with rows of the fill value one interval apart, and of a later
    stretch the samples at or before the last one taken left out."""
    full = _import("dask.array", "python3-dask", "to_xarray(chunks=...)").full if lazy else np.full
    concatenate = _import("dask.array", "python3-dask", "").concatenate if lazy else np.concatenate
    times, pieces = [], []
    last = None
    for stretch_times, data in stretches:
        if last is not None:
            keep = int(np.searchsorted(stretch_times, last, side="right"))
            stretch_times, data = stretch_times[keep:], data[keep:]
            if not len(stretch_times):
                continue
            gap = int((stretch_times[0] - last).astype(np.int64)) - ms
            missing = gap // ms if gap >= ms else 0
            if missing:
                times.append(last + np.arange(1, missing + 1, dtype=np.int64) * np.timedelta64(ms, "ms"))
                pieces.append(full((missing, width), fill, dtype=dtype))
        times.append(stretch_times)
        pieces.append(data.astype(dtype))
        last = stretch_times[-1]
    if not pieces:
        return np.empty(0, "datetime64[ms]"), np.empty((0, width), dtype)
    return np.concatenate(times), concatenate(pieces)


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
    core, chosen, start_ms, end_ms = recording._request(channels, start, end)
    recording._warn_of_damage(salvage, stacklevel=3)
    if chunks is None:
        stretches = _eager_stretches(core, chosen, start_ms, end_ms, salvage)
    else:
        stretches = _lazy_stretches(recording, core.plan(start_ms, end_ms, salvage), chosen, chunks)
    attrs = _attributes(recording)
    coords = {"channel": np.array(chosen, dtype=np.int32)}

    def array(times, data):
        return xarray.DataArray(data, dims=_DIMS, coords={"time": times, **coords},
                                name="samples", attrs=attrs)

    if fill is not None:
        times, data = _filled(stretches, recording.header.ms_per_sample, len(chosen), fill,
                              value_type, chunks is not None)
        return array(times, data)
    if len(stretches) == 1:
        return array(*stretches[0])
    if not stretches:
        return array(np.empty(0, "datetime64[ms]"), np.empty((0, len(chosen)), np.int16))
    return [array(times, data) for times, data in stretches]
