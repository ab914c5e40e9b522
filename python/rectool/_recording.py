"""Recordings, their file headers and the continuous stretches read from them."""

import dataclasses
import os

import numpy as np

from . import _core
from ._times import window_bounds

_NAT = np.datetime64("NaT", "ms")

BLOCK_DTYPE = np.dtype(
    [
        ("number", np.uint64),
        ("offset", np.uint64),
        ("check_id", np.uint16),
        ("status_flags", np.uint16),
        ("alarm_chans", np.uint8, (8,)),
        ("block_date", np.uint32),
        ("block_tick", np.uint32),
        ("block_size", np.int32),
        ("payload_length", np.int64),
        ("sample_count", np.int32),
        ("samples", np.int32),
        ("full_time", "datetime64[ms]"),
        ("date_agrees", np.bool_),
    ]
)
_SEAM_FIELDS = [
    ("after_block", np.uint64),
    ("block", np.uint64),
    ("start", "datetime64[ms]"),
    ("end", "datetime64[ms]"),
    ("duration_ms", np.int64),
]
GAP_DTYPE = np.dtype(_SEAM_FIELDS + [("missing_samples", np.int64)])
OVERLAP_DTYPE = np.dtype(_SEAM_FIELDS + [("overlapping_samples", np.int64)])
DAMAGE_DTYPE = np.dtype(
    [
        ("block", np.uint64),
        ("offset", np.uint64),
        ("reason", "U40"),
        ("description", "U80"),
        ("resume_offset", np.int64),
        ("skipped_bytes", np.uint64),
        ("before", "datetime64[ms]"),
        ("after", "datetime64[ms]"),
    ]
)
ALARM_DTYPE = np.dtype(
    [
        ("channel", np.int32),
        ("first_block", np.uint64),
        ("last_block", np.uint64),
        ("start", "datetime64[ms]"),
        ("end", "datetime64[ms]"),
    ]
)


@dataclasses.dataclass(frozen=True)
class Header:
    """Every field of a recording's file header, and the values derived from it.

    Times are seconds since 1970-01-01 UTC as stored, 0 meaning "not
    recorded"; :attr:`first_block_datetime` and :attr:`last_block_datetime`
    give them as ``datetime64[s]`` or ``None``. ``problems`` names what is
    wrong with the header (empty for a usable one), in the library's names.
    """

    header_check: int
    sample_rate: int
    samples_per_second: int
    num_channels: int
    num_blocks: int
    last_block_size: int
    first_block_time: int
    last_block_time: int
    last_file_offset: int
    ms_per_sample: int
    flag_len: int
    payload_capacity: int
    sample_capacity: int
    block_table: bytes = dataclasses.field(repr=False)
    problems: tuple = ()

    @classmethod
    def from_fields(cls, fields):
        values = dict(fields)
        values["problems"] = tuple(values["problems"])
        return cls(**values)

    @property
    def first_block_datetime(self):
        return np.datetime64(self.first_block_time, "s") if self.first_block_time else None

    @property
    def last_block_datetime(self):
        return np.datetime64(self.last_block_time, "s") if self.last_block_time else None


class Segment:
    """A continuous stretch of samples: no gap, overlap or damage inside it.

    ``times``
        the instant of each sample, ``datetime64[ms]`` (UTC), one a row.
    ``data``
        the samples, ``int16``, one row a sample instant and one column a
        channel, in the order of ``channels``.
    ``channels``
        the channel numbers of the columns, counted from 1.
    ``start``
        the instant of the first sample; ``end`` that of the last sample
        plus one sample interval.
    ``block``, ``stretch``
        from :meth:`Recording.iter_blocks` only: the number of the block the
        samples come from, and the index in :meth:`Recording.read`'s list of
        the stretch they belong to; otherwise ``None``.
    """

    __slots__ = ("times", "data", "channels", "start", "end", "block", "stretch")

    def __init__(self, times, data, channels, interval_ms, block=None, stretch=None):
        self.times = times
        self.data = data
        self.channels = tuple(channels)
        self.start = times[0]
        self.end = times[-1] + np.timedelta64(interval_ms, "ms")
        self.block = block
        self.stretch = stretch

    def __len__(self):
        return len(self.times)

    def channel(self, number):
        """The samples of one channel (counted from 1) as a view of ``data``."""
        return self.data[:, self.channels.index(number)]

    def __repr__(self):
        return (
            f"<Segment {self.start} to {self.end}, {len(self)} samples of "
            f"channels {', '.join(map(str, self.channels))}>"
        )


class Recording:
    """An open recording. Made by :func:`rectool.open`; a context manager.

    Opening reads the file header and walks over the info blocks and flag
    arrays once; the samples are read by :meth:`read` and
    :meth:`iter_blocks`. Block numbers count from 1 in file order, damaged
    blocks included; times are ``datetime64[ms]`` in UTC. What opening
    finds, each a NumPy structured array:

    ``header``
        the file header, a :class:`Header`.
    ``blocks``
        one row a readable block: ``number``, ``offset`` (of its info
        block), the info block's ``check_id``, ``status_flags``,
        ``alarm_chans`` (8 bytes, byte n for channel n + 1), ``block_date``
        (seconds since 1970, 0 for none), ``block_tick`` (ms of the day) and
        ``block_size``; then ``payload_length``, ``sample_count`` (all
        channels), ``samples`` (per channel), ``full_time`` (the instant of
        its first sample) and ``date_agrees`` (false when its date lies more
        than a second from that instant).
    ``gaps``
        where at least one sample interval is missing between two blocks
        that follow each other: ``after_block``, ``block``, ``start`` (the
        first missing instant), ``end`` (the next block's first sample),
        ``duration_ms`` and ``missing_samples``.
    ``overlaps``
        where a block starts at or before the last sample before it:
        ``after_block``, ``block``, ``start`` (the block's first sample),
        ``end`` (one interval after the last sample before it),
        ``duration_ms`` and ``overlapping_samples``.
    ``damage``
        each block that could not be read: ``block``, ``offset``,
        ``reason`` (the library's name) and ``description``, then where
        reading went on, at the next plausible block: ``resume_offset`` (-1:
        nothing plausible was left), ``skipped_bytes``, and the instants
        ``before`` (after the last sample before the damage) and ``after``
        (the first sample after it), NaT where there is none. Gaps and
        overlaps are reckoned across damage too, between the good blocks on
        either side, as ``rectool info`` reports them.
    ``alarms``
        for each channel, each run of consecutive blocks whose alarm byte
        for it is not 0: ``channel``, ``first_block``, ``last_block``,
        ``start`` and ``end`` (one interval after its last sample).
    """

    def __init__(self, path):
        self._path = os.fsdecode(path)
        self._core = _core.Recording(self._path)
        self.header = Header.from_fields(self._core.header)
        self._ms = self.header.ms_per_sample
        self.blocks = self._block_table()
        self.gaps, self.overlaps = self._seams()
        self.damage = self._damage()
        self.alarms = self._alarms()

    # --- what the recording holds -------------------------------------------------

    @property
    def path(self):
        return self._path

    @property
    def channels(self):
        """The channel numbers, from 1 to the header's num_channels."""
        return tuple(range(1, self.header.num_channels + 1))

    @property
    def sample_rate(self):
        return self.header.sample_rate

    @property
    def trailing_bytes(self):
        """Bytes after the last whole block: an info block cut by the end of the file."""
        return self._core.trailing_bytes

    @property
    def start(self):
        """The earliest sample instant, or None when no block holds a sample."""
        held = self.blocks[self.blocks["samples"] > 0]
        return held["full_time"].min() if len(held) else None

    @property
    def end(self):
        """The latest sample instant plus one sample interval, or None."""
        held = self.blocks[self.blocks["samples"] > 0]
        return self._ends(held).max() if len(held) else None

    @property
    def first_day(self):
        """The UTC day of the first block's time, on which a time of day
        given as a window bound lies; None for a recording without blocks."""
        if not len(self.blocks):
            return None
        return self.blocks["full_time"][0].astype("datetime64[D]")

    def _ends(self, blocks):
        """One sample interval after each block's last sample."""
        return blocks["full_time"] + (blocks["samples"] * self._ms).astype("timedelta64[ms]")

    def _block_table(self):
        rows = self._core.blocks()
        table = np.empty(len(rows), BLOCK_DTYPE)
        for name in BLOCK_DTYPE.names:
            table[name] = rows[name].view("datetime64[ms]") if name == "full_time" else rows[name]
        return table

    def _seams(self):
        gaps, overlaps = [], []
        for is_gap, before, block, last_ms, start_ms, gap_ms, missing in self._core.seams():
            if is_gap:
                gaps.append((before, block, last_ms + self._ms, start_ms, gap_ms, missing))
            else:
                length = -gap_ms
                overlaps.append(
                    (before, block, start_ms, last_ms + self._ms, length, length // self._ms)
                )
        return (_table(gaps, GAP_DTYPE), _table(overlaps, OVERLAP_DTYPE))

    def _damage(self):
        held = self.blocks[self.blocks["samples"] > 0]
        ends = self._ends(held)
        rows = []
        for block, offset, reason, text, resume, skipped in self._core.damage():
            before = held["offset"] < offset
            after = (
                self.blocks["offset"] >= resume
                if resume is not None
                else np.zeros(len(self.blocks), bool)
            )
            rows.append(
                (
                    block,
                    offset,
                    reason,
                    text,
                    -1 if resume is None else resume,
                    skipped,
                    ends[before][-1] if before.any() else _NAT,
                    self.blocks["full_time"][after][0] if after.any() else _NAT,
                )
            )
        return _table(rows, DAMAGE_DTYPE)

    def _alarms(self):
        rows = []
        ends = self._ends(self.blocks)
        for channel in self.channels:
            on = np.concatenate(([False], self.blocks["alarm_chans"][:, channel - 1] != 0, [False]))
            edges = np.flatnonzero(on[1:] != on[:-1])
            for first, stop in zip(edges[::2], edges[1::2]):
                rows.append(
                    (
                        channel,
                        self.blocks["number"][first],
                        self.blocks["number"][stop - 1],
                        self.blocks["full_time"][first],
                        ends[stop - 1],
                    )
                )
        return _table(rows, ALARM_DTYPE)

    # --- reading samples -----------------------------------------------------------

    def _request(self, channels, start, end):
        core = self._open_core()
        if channels is None:
            channels = self.channels
        elif isinstance(channels, (int, np.integer)):
            channels = (int(channels),)
        else:
            channels = tuple(int(c) for c in channels)
        for channel in channels:
            if not 1 <= channel <= self.header.num_channels:
                raise ValueError(
                    f"channel {channel} is not from 1 to {self.header.num_channels}"
                )
        if not channels:
            raise ValueError("no channel asked for")
        day = self.first_day
        first_day_ms = int(day.astype("datetime64[ms]").astype(np.int64)) if day is not None else 0
        start_ms, end_ms = window_bounds(start, end, first_day_ms)
        return core, channels, start_ms, end_ms

    def read(self, channels=None, start=None, end=None, *, threads=None):
        """The samples of a window, as a list of :class:`Segment`, one a
        continuous stretch in file order; empty when no sample lies in it.

        ``channels``
            ``None`` for all, a channel number, or a sequence of them
            (counted from 1); the columns of ``data`` follow its order.
        ``start``, ``end``
            the window: it takes each sample whose instant t has
            ``start <= t < end``; an unset bound does not limit. Each is a
            ``numpy.datetime64``, a ``datetime`` (naive ones are taken as
            UTC) or an ISO 8601 string (``"2026-12-01T10:00:00Z"``); a
            string with a time of day alone (``"10:30"``) means that time on
            :attr:`first_day`, and an end earlier than the start the next
            day.
        ``threads``
            how many threads decode, by default one a processor.

        Samples are decoded straight into the arrays returned, with the
        interpreter's lock released.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        stretches = core.read(list(channels), start_ms, end_ms, threads or 0)
        return [
            Segment(times.view("datetime64[ms]"), data, channels, self._ms)
            for times, data in stretches
        ]

    def iter_blocks(self, channels=None, start=None, end=None):
        """The same samples as :meth:`read`, one block at a time, for
        recordings larger than memory: a :class:`Segment` of each block's
        samples in the window, whose ``block`` is the block's number and
        whose ``stretch`` is the index of the continuous stretch, in the
        list that :meth:`read` gives, that they belong to.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        numbers = self.blocks["number"]
        for stretch, parts in enumerate(core.plan(start_ms, end_ms)):
            for block, first, count in parts:
                times, data = self._open_core().read_block(block, first, count, list(channels))
                yield Segment(
                    times.view("datetime64[ms]"),
                    data,
                    channels,
                    self._ms,
                    block=int(numbers[block]),
                    stretch=stretch,
                )

    def _count(self, channels, start, end):
        """How many sample instants a window takes."""
        core, _, start_ms, end_ms = self._request(channels, start, end)
        return sum(count for parts in core.plan(start_ms, end_ms) for _, _, count in parts)

    def __iter__(self):
        """Every block's samples of all channels, as :meth:`iter_blocks`."""
        return self.iter_blocks()

    # --- plotting -------------------------------------------------------------------

    def plot(self, channels=None, start=None, end=None, **options):
        """A matplotlib Figure of the window: see :func:`rectool.plot.plot`."""
        from . import plot as _plot  # pylint: disable=import-outside-toplevel

        return _plot.plot(self, channels=channels, start=start, end=end, **options)

    # --- life cycle -----------------------------------------------------------------

    def _open_core(self):
        if self._core is None:
            raise ValueError("I/O operation on a closed recording")
        return self._core

    @property
    def closed(self):
        return self._core is None

    def close(self):
        """Closes the file; the tables stay, reading samples fails."""
        self._core = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return (
            f"<rectool.Recording {self._path!r}, {state}: {len(self.blocks)} blocks of "
            f"{self.header.num_channels} channels at {self.header.sample_rate} per second>"
        )


def _table(rows, dtype):
    return np.array(rows, dtype=dtype) if rows else np.empty(0, dtype)
