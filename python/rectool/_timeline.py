"""Several recordings of one recorder as one timeline, with the interface
of one recording."""

import dataclasses
import errno
import glob
import os
import warnings

import numpy as np

from . import _core
from ._errors import RecordingWarning
from ._file import Header, system_path
from ._partial import damage_may_hold_window
from ._recording import Recording, Segment
from ._station import describe, station_options

TIMELINE_BLOCK_DTYPE = _core.TIMELINE_BLOCK_DTYPE
TIMELINE_GAP_DTYPE = _core.TIMELINE_GAP_DTYPE
TIMELINE_OVERLAP_DTYPE = _core.TIMELINE_OVERLAP_DTYPE
TIMELINE_DAMAGE_DTYPE = _core.TIMELINE_DAMAGE_DTYPE
TIMELINE_ALARM_DTYPE = _core.TIMELINE_ALARM_DTYPE
TIMELINE_STATUS_RUN_DTYPE = _core.TIMELINE_STATUS_RUN_DTYPE

_GLOB_CHARACTERS = frozenset("*?[")


def _directory_recordings(directory):
    """The regular .rec files directly in a directory, by name, as rectool takes them."""
    suffix = b".rec" if isinstance(directory, bytes) else ".rec"
    with os.scandir(directory) as entries:
        found = [entry.path for entry in entries
                 if entry.name.endswith(suffix) and entry.is_file()]
    if not found:
        raise FileNotFoundError(errno.ENOENT, "the directory holds no .rec recording", directory)
    return sorted(found, key=os.fsencode)


def recording_paths(paths):
    """The recordings that ``paths`` names: a path, a glob (a str with
    ``*``, ``?`` or ``[``, which ``**`` lets descend into directories), a
    directory (its regular ``.rec`` files), or an iterable of them. What a
    glob matches is taken as if named, a directory as a directory. A
    path-like is never a glob, for names that hold those characters."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    operands = []
    for path in paths:
        if isinstance(path, str) and _GLOB_CHARACTERS & set(path):
            matched = sorted(glob.glob(path, recursive=True), key=os.fsencode)
            if not matched:
                raise FileNotFoundError(errno.ENOENT, "no file matches the pattern", path)
            operands.extend(matched)
        else:
            operands.append(os.fspath(path))
    named = []
    for path in operands:
        if os.path.isdir(path):
            named.extend(_directory_recordings(path))
        else:
            named.append(path)
    if not named:
        raise ValueError("no recording is named")
    return named


@dataclasses.dataclass(frozen=True)
class Member:
    """One recording of a timeline, at its place ``index`` in the
    timeline's order (the ``file`` of its rows in the tables).

    ``path`` is as it was named; ``first_time`` the full time of its first
    good block (``datetime64[ms]``, None when it has none), by which the
    recordings are ordered; ``size`` its bytes; ``blocks`` its good blocks;
    ``trailing_bytes`` the bytes after its last block read whole.
    """

    index: int
    path: object
    first_time: object
    size: int
    blocks: int
    trailing_bytes: int


class TimelineSegment(Segment):
    """A :class:`Segment` from :meth:`Timeline.iter_blocks`: ``file`` is
    the index of the recording its block lies in."""

    __slots__ = ("file",)

    def __init__(self, times, data, channels, interval_ms, block, stretch, file, **more):
        super().__init__(times, data, channels, interval_ms, block=block, stretch=stretch,
                         **more)
        self.file = file


class Timeline(Recording):
    """Several recordings of one recorder as one timeline. Made by
    :func:`rectool.open_many`; a context manager.

    It has the interface of a :class:`Recording`, over all the recordings:
    ``header`` (the first recording's), the tables, :meth:`read`,
    :meth:`iter_blocks`, :meth:`plot` and :meth:`to_xarray`. The recordings
    lie on it in the order of their first full times (equal ones by name),
    as ``rectool export`` takes them; a time of day in a window lies on the
    first recording's first day. Continuity goes on from one recording to
    the next by the rule between blocks: the next recording starting one
    sample interval after the last sample is no gap, and a gap or overlap
    between two recordings is a row of ``gaps`` or ``overlaps`` whose
    ``after_file`` and ``before_file`` differ. Damage inside a recording
    follows the rules of one; a read without salvage stops at the first
    damaged block, one cut by the end of its recording ending only that
    recording; it warns of the damage as a read of one recording does, and
    also where a recording it leaves unread begins before the window's end.
    Alarm and status runs go on across recordings.

    ``recordings``
        a :class:`Member` for each recording, in timeline order.
    ``blocks``, ``gaps``, ``overlaps``, ``time_steps``, ``damage``, ``alarms``, ``status_runs``
        the tables of :class:`Recording`, block numbers counting in each
        recording, with the index in ``recordings`` of each block's
        recording beside its number: ``file`` in ``blocks`` and ``damage``,
        ``after_file`` and ``before_file`` in ``gaps`` and ``overlaps``,
        ``file`` in ``time_steps``,
        ``first_file`` and ``last_file`` in the runs.

    :meth:`iter_blocks` gives :class:`TimelineSegment`, whose ``file`` is
    the index of the block's recording. The recordings are opened one at a time: for the scan when the timeline
    is made, and again for each read, so that a timeline of any number of
    recordings holds no file open between reads but the last that
    :meth:`iter_blocks` read.

    ``station`` is the :class:`Station` that made the recordings, matched
    against the span of them all, when it was opened with a station file
    or codes; otherwise None.
    """

    def __init__(self, paths, *, salvage=False, station_file=None, network=None, station=None,
                 location=None, channel_codes=None):
        # pylint: disable=super-init-not-called,too-many-arguments
        named = recording_paths(paths)
        encoded = [system_path(path) for path in named]
        as_named = dict(zip(encoded, named))
        self._core = _core.Timeline(encoded, salvage)
        for error in self._core.left_out:
            warnings.warn(f"{error}; left out", RecordingWarning, stacklevel=3)
        members = self._core.members
        if not members:
            raise ValueError("no recording is left on the timeline")
        self.recordings = tuple(
            Member(i, as_named[path], None if first is None else np.datetime64(first, "ms"),
                   size, blocks, trailing)
            for i, (path, first, size, blocks, trailing) in enumerate(members))
        self._path = self.recordings[0].path
        self._system_path = system_path(self._path)
        self.header = Header.from_fields(self._core.header)
        self._ms = self.header.ms_per_sample
        self.blocks = self._core.blocks()
        self.gaps = self._core.gaps()
        self.overlaps = self._core.overlaps()
        self.time_steps = self._core.time_steps()
        self.damage = self._core.damage()
        self.alarms = self._core.alarms()
        self.status_runs = self._core.status_runs()
        self._trailing_bytes = self._core.trailing_bytes
        first = self.recordings[0].first_time
        self._first_day = None if first is None else first.astype("datetime64[D]")
        self._station_options = station_options(station_file, network, station, location,
                                                channel_codes)
        self.station = None if self._station_options is None else describe(
            self, self._station_options, stacklevel=4)

    @property
    def path(self):
        """The first recording's path."""
        return self._path

    @property
    def paths(self):
        """The recordings' paths, in timeline order."""
        return tuple(member.path for member in self.recordings)

    @property
    def trailing_bytes(self):
        """Of all the recordings together; each member has its own."""
        return self._trailing_bytes

    @property
    def first_day(self):
        """The UTC day of the first recording's first full time, on which a
        time of day given as a window bound lies."""
        return self._first_day

    def _warn_of_damage(self, salvage, stacklevel, start_ms=None, end_ms=None):
        """A warning for each damaged block a read goes past, and for the
        one it stops at, where it may hold samples of the window, or the
        recordings a stop leaves unread may; each names its recording."""
        for row in self.damage:
            stops = not salvage and not row["cut"]
            if not (damage_may_hold_window(row, self.blocks, start_ms, end_ms, salvage)
                    or stops and self._later_may_hold_window(row["file"], end_ms)):
                if stops:
                    return
                continue
            if row["resumed_at"] >= 0 and not stops:
                then = (f"passed over {row['skipped_bytes']} bytes, going on at offset "
                        f"{row['resumed_at']}")
            elif row["cut"]:
                then = "the recording ends inside it"
            elif stops:
                then = "the read stops here (salvage=True goes on past it)"
            else:
                then = "nothing readable after it"
            path = os.fsdecode(self.recordings[row["file"]].path)
            warnings.warn(
                f"{path}: block {row['block']} at offset {row['offset']}: {row['message']}; {then}",
                RecordingWarning,
                stacklevel=stacklevel + 1,
            )
            if stops:
                return

    def _later_may_hold_window(self, file, end_ms):
        """Whether a recording after the one at ``file`` begins before the
        window's end."""
        for member in self.recordings[int(file) + 1:]:
            if member.first_time is not None and (
                    end_ms is None or int(member.first_time.astype(np.int64)) < end_ms):
                return True
        return False

    def _blocks(self, core, channels, plan, units):
        numbers = self.blocks["block"]
        files = self.blocks["file"]
        for stretch, parts in enumerate(plan):
            for block, first, count in parts:
                times, data = self._open_core().read_block(block, first, count, list(channels))
                yield self._segment(times, data, channels, units, block=int(numbers[block]),
                                    stretch=stretch, file=int(files[block]))

    def _make_segment(self, times, data, channels, units, **where):
        if "file" not in where:
            return super()._make_segment(times, data, channels, units, **where)
        return TimelineSegment(times.view("datetime64[ms]"), data, channels, self._ms,
                               where["block"], where["stretch"], where["file"],
                               sampling_rate=self.header.sample_rate, origin=self._origin(),
                               units=units)

    def plot(self, channels=None, start=None, end=None, **options):
        """A matplotlib Figure of the window across the recordings: see
        :func:`rectool.plot.plot`; its title names the first and the last."""
        options.setdefault("title", self._title())
        return super().plot(channels, start, end, **options)

    def _title(self):
        first, last = (os.fsdecode(m.path) for m in (self.recordings[0], self.recordings[-1]))
        count = len(self.recordings)
        title = first if count == 1 else f"{first} to {last} ({count} recordings)"
        return title if self.station is None else f"{self.station.name}, {title}"

    def close(self):
        """Lets go of the recordings; the tables stay, reading samples fails."""
        self._core = None

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return (
            f"<rectool.Timeline of {len(self.recordings)} recordings, {state}: "
            f"{len(self.blocks)} blocks of {self.header.num_channels} channels at "
            f"{self.header.sample_rate} per second, from {self.recordings[0].path!r} to "
            f"{self.recordings[-1].path!r}>"
        )
