"""Recordings, their file headers and the continuous stretches read from them."""

import dataclasses
import errno
import json
import operator
import os
import warnings

import numpy as np

from . import _core
from ._errors import RecordingError, RecordingWarning
from ._file import Header, system_path
from ._partial import damage_may_hold_window
from ._station import code_options, describe, station_options
from ._times import utc_text, window_bounds

BLOCK_DTYPE = _core.BLOCK_DTYPE
GAP_DTYPE = _core.GAP_DTYPE
OVERLAP_DTYPE = _core.OVERLAP_DTYPE
DAMAGE_DTYPE = _core.DAMAGE_DTYPE
ALARM_DTYPE = _core.ALARM_DTYPE
STATUS_RUN_DTYPE = _core.STATUS_RUN_DTYPE


def _write_options(format, codes, encoding, record_length, threads):
    """The arguments of a write as the compiled module takes them; the codes
    (and the station file, which they include) and the record length are
    checked there, with rectool's messages."""
    # pylint: disable=redefined-builtin
    for name, value in (("format", format), ("encoding", encoding)):
        if not isinstance(value, str):
            raise TypeError(f"{name} must be a string, not {type(value).__name__}")
    threads = 0 if threads is None else operator.index(threads)
    if threads < 0:
        raise ValueError(f"threads {threads}: not a count of threads")
    return {
        "format": format.lower(), **codes, "encoding": encoding.lower(),
        "record_length": operator.index(record_length), "threads": threads,
    }


def _write_codes(given, station_file, network, station, location, channel_codes):
    """The station options of a write: those given to it over those the
    recording was opened with."""
    codes = dict(given or {"station_file": None, **code_options(None, None, None, None)})
    for name, value in code_options(network, station, location, channel_codes).items():
        if value is not None:
            codes[name] = value
    if station_file is not None:
        codes["station_file"] = system_path(station_file)
    return codes


_UNITS = ("counts", "physical")


def _sensitivities(channels, station):
    """The sensitivity of each channel; ValueError for one that has none."""
    found = []
    for number in channels:
        channel = None if station is None else station.channel(number)
        if channel is None or channel.sensitivity is None:
            name = f"channel {number}" if channel is None else f"channel {number} ({channel.name})"
            raise ValueError(f"units='physical' needs the sensitivity of {name}: open the "
                             "recording with a station_file that gives it")
        found.append(channel.sensitivity)
    return found


@dataclasses.dataclass(frozen=True)
class _Origin:
    """What a segment keeps of its recording: the :class:`Station`, the
    station options it was opened with, and its number of channels."""

    station: object = None
    options: object = None
    num_channels: int = 0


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
        plus one sample interval; ``len()`` the number of sample instants.
    ``sampling_rate``, ``delta``
        samples per second of each channel, as the recording's header gives
        it, and the interval between two samples in seconds (the
        recording's, in whole milliseconds).
    ``block``, ``stretch``
        from :meth:`Recording.iter_blocks` only: the number of the block the
        samples come from, and the index in :meth:`Recording.read`'s list of
        the stretch they belong to; otherwise ``None``.
    ``network``, ``station``, ``location``, ``codes``
        the codes of the recording's station, when it was opened with a
        station file or codes: the network, station and location codes,
        and one channel code per entry of ``channels``; otherwise ``None``
        (and a ``None`` per channel).
    ``units``
        the unit of each column: ``"counts"``, or with ``units="physical"``
        the input units of its channel's sensitivity (``"M/S"``), the
        samples then ``float64``.

    :meth:`write` writes it as miniSEED or SAC, :meth:`slice` takes a window
    of it and :meth:`plot` draws it.
    """

    __slots__ = ("times", "data", "channels", "start", "end", "block", "stretch", "sampling_rate",
                 "units", "_ms", "_source", "_origin")

    def __init__(self, times, data, channels, interval_ms, block=None, stretch=None, *,
                 sampling_rate=None, source=None, origin=None, units=None):
        self.times = times
        self.data = data
        self.channels = tuple(channels)
        self.start = times[0]
        self.end = times[-1] + np.timedelta64(interval_ms, "ms")
        self.block = block
        self.stretch = stretch
        self._ms = interval_ms
        self.sampling_rate = sampling_rate
        self._source = source  # the recording's path as the system takes it
        # The recording's station, its options and its channel count.
        self._origin = origin or _Origin()
        self.units = tuple(units) if units is not None else ("counts",) * len(self.channels)

    @property
    def network(self):
        return None if self._origin.station is None else self._origin.station.network

    @property
    def station(self):
        """The station code (the recording's ``station`` is the whole :class:`Station`)."""
        return None if self._origin.station is None else self._origin.station.station

    @property
    def location(self):
        return None if self._origin.station is None else self._origin.station.location

    @property
    def codes(self):
        """One channel code per entry of ``channels``."""
        station = self._origin.station
        return tuple(None if station is None else station.channel(c).code for c in self.channels)

    @property
    def delta(self):
        """The interval between two samples, in seconds."""
        return self._ms / 1000

    def __len__(self):
        return len(self.times)

    def channel(self, number):
        """The samples of one channel (counted from 1) as a view of ``data``."""
        if number not in self.channels:
            raise ValueError(
                f"channel {number} is not in this segment, whose channels are "
                f"{', '.join(map(str, self.channels))}")
        return self.data[:, self.channels.index(number)]

    def slice(self, start=None, end=None):
        """The samples at instants t with ``start <= t < end``, as a Segment
        that shares this one's arrays; an unset bound does not limit. The
        bounds are instants, as :meth:`Recording.read` takes them (a time of
        day alone is not taken: a segment has no first day of its own).
        ValueError when no sample lies between them, or the end is not
        after the start."""
        from ._times import instant_ms  # pylint: disable=import-outside-toplevel

        ms = self.times.astype(np.int64)
        first = 0 if start is None else int(np.searchsorted(ms, instant_ms(start, "start")))
        last = len(ms) if end is None else int(np.searchsorted(ms, instant_ms(end, "end")))
        if start is not None and end is not None and instant_ms(end, "end") <= instant_ms(
                start, "start"):
            raise ValueError("the end is not after the start")
        if last <= first:
            raise ValueError("no sample of the segment lies in the window")
        return Segment(self.times[first:last], self.data[first:last], self.channels, self._ms,
                       self.block, self.stretch, sampling_rate=self.sampling_rate,
                       source=self._source, origin=self._origin, units=self.units)

    def plot(self, **options):
        """A matplotlib Figure of the segment, one panel a channel: see
        :func:`rectool.plot.plot_segment`."""
        from . import plot as _plot  # pylint: disable=import-outside-toplevel

        return _plot.plot_segment(self, **options)

    def write(self, path, format, *, station_file=None, network=None, station=None,
              location=None, channel_codes=None, encoding="steim2", record_length=4096,
              threads=None):
        # pylint: disable=redefined-builtin,too-many-arguments
        """Writes the segment as miniSEED or SAC, as :meth:`Recording.write`
        writes a window, and returns the paths written.

        The samples are those in ``data``, the channels those of
        ``channels``; ``{segment}`` in a SAC pattern is 1. The other
        arguments are those of :meth:`Recording.write`, the station's by
        default those the recording was opened with. No output may be the
        recording the segment was read from. A segment of physical units is
        refused: its counts are written, read with ``units="counts"``.
        """
        if self.sampling_rate is None:
            raise ValueError("the segment does not know its sample rate: read it with "
                             "Recording.read or Recording.iter_blocks")
        if any(unit != "counts" for unit in self.units):
            raise ValueError("the segment holds physical units: miniSEED and SAC are written "
                             "from counts, read with units=\"counts\"")
        codes = _write_codes(self._origin.options, station_file, network, station, location,
                             channel_codes)
        options = _write_options(format, codes, encoding, record_length, threads)
        start_ms = int(self.start.astype("datetime64[ms]").astype(np.int64))
        written = _core.write_segment(
            start=start_ms, data=np.ascontiguousarray(self.data, np.int16),
            channels=list(self.channels), sample_rate=self.sampling_rate,
            ms_per_sample=self._ms, source=self._source,
            options=dict(options, output=system_path(path)),
            num_channels=self._origin.num_channels)
        return [os.fsdecode(name) for name in written]

    def __repr__(self):
        return (
            f"<Segment {utc_text(self.start)} to {utc_text(self.end)}, {len(self)} samples of "
            f"channels {', '.join(map(str, self.channels))}>"
        )


class Recording:
    """An open recording. Made by :func:`rectool.open`; a context manager.

    Opening reads the file header and walks over the info blocks and flag
    arrays once, going on past damage from the next plausible block (the
    file must be one that can be read again: a pipe or a FIFO raises
    :class:`RecordingError` ``"cannot_reposition"``); the
    samples are read by :meth:`read` and :meth:`iter_blocks`. Block numbers
    count from 1 in file order, damaged blocks included; times are
    ``datetime64[ms]`` in UTC. The tables use the words of ``rectool info
    --json``; what opening finds, each a NumPy structured array:

    ``header``
        the file header, a :class:`Header`.
    ``blocks``
        one row a readable block: ``block`` (its number), ``offset`` (of its
        info block), the info block's ``check_id``, ``status_flags``,
        ``alarm_chans`` (8 bytes, byte n for channel n + 1), ``block_date``
        (``datetime64[s]``, NaT for none), ``block_tick`` (ms of the day)
        and ``size``; then ``payload_length``, ``sample_count`` (all
        channels), ``samples`` (per channel), ``start`` (the instant of its
        first sample, its full time) and ``date_agrees`` (false when its
        date lies more than a second from that instant).
    ``gaps``
        where at least one sample interval is missing between two
        consecutive blocks that hold samples (blocks without samples are
        passed over, damage is not): ``after_block``, ``before_block``,
        ``start`` (the first missing instant), ``end`` (the later block's
        first sample), ``duration_ms`` and ``missing_samples``.
    ``overlaps``
        where a block starts at or before the last sample of the block with
        samples before it: ``after_block``, ``before_block``, ``start`` (the
        block's first sample), ``end`` (one interval after the last sample
        before it), ``duration_ms`` and ``overlapping_samples``.
    ``time_steps``
        each block that goes on from the one with samples before it with
        less than an interval missing, but whose start lies more than half
        an interval from the time implied for it by the start of its
        stretch (the blocks that go on so, one interval a sample): where
        miniSEED records and SAC files end, so that no sample lies more
        than half an interval from its full time. ``before_block`` and
        ``step_ms``, its start less the time implied. Only at rates that
        divide 1000, whose sample times are whole milliseconds.
    ``damage``
        each block that could not be read: ``block``, ``offset``,
        ``reason`` (the library's name) and ``message``, ``cut`` (the file
        ends inside it), then where reading went on, at the next plausible
        block (one that starts after the last good block, with or without
        samples): ``resumed_at`` (-1: nothing plausible was left),
        ``skipped_bytes``, ``skipped_ms`` (``timedelta64``, NaT when not
        known), and the instants ``before`` (one interval after the last
        sample before the damage) and ``after`` (the start of the block
        reading went on at), NaT where there is none.
    ``alarms``
        for each channel, each run of consecutive blocks whose alarm byte
        for it is not 0, broken by damage: ``channel``, ``first_block``,
        ``last_block``, ``start`` and ``end`` (one interval after its last
        sample).
    ``status_runs``
        runs of consecutive blocks in one ``state`` of ``status_flags``
        bits 0 and 1 (``"bit0"``, ``"bit1"`` or ``"clear"``), broken by
        damage: ``state``, ``first_block``, ``last_block``, ``start``,
        ``end``.
    ``station``
        the :class:`Station` that made it, when it was opened with a
        station file or codes; otherwise None.
    """

    def __init__(self, path, *, station_file=None, network=None, station=None, location=None,
                 channel_codes=None):
        # pylint: disable=too-many-arguments
        self._path = os.fspath(path)
        self._system_path = system_path(path)
        try:
            self._core = _core.Recording(self._system_path)
        except RecordingError as error:
            if error.errno == errno.EISDIR:
                error.strerror = (f"a directory, not a recording: rectool.open_many({self._path!r}) "
                                  "opens its .rec files as one timeline")
            raise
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
        first = self._core.first_block_start
        self._first_day = None if first is None else np.datetime64(first, "ms").astype(
            "datetime64[D]")
        self._station_options = station_options(station_file, network, station, location,
                                                channel_codes)
        self.station = None if self._station_options is None else describe(
            self, self._station_options, stacklevel=3)

    # --- what the recording holds -------------------------------------------------

    @property
    def path(self):
        return self._path

    @property
    def channels(self):
        """The channel numbers, from 1 to the header's num_channels."""
        return tuple(range(1, self.header.num_channels + 1))

    @property
    def trailing_bytes(self):
        """Bytes after the end of the last block read whole, those of a
        block cut by the end of the file included."""
        return self._trailing_bytes

    @property
    def start(self):
        """The earliest sample instant, or None when no block holds a sample."""
        held = self.blocks[self.blocks["samples"] > 0]
        return held["start"].min() if len(held) else None

    @property
    def end(self):
        """The latest sample instant plus one sample interval, or None."""
        held = self.blocks[self.blocks["samples"] > 0]
        return self._ends(held).max() if len(held) else None

    @property
    def first_day(self):
        """The UTC day of the first block's full time, on which a time of
        day given as a window bound lies; None for a recording without blocks."""
        return self._first_day

    def _ends(self, blocks):
        """One sample interval after each block's last sample."""
        return blocks["start"] + (blocks["samples"] * self._ms).astype("timedelta64[ms]")

    # --- reading samples -----------------------------------------------------------

    def _request(self, channels, start, end):
        core = self._open_core()
        if channels is None:
            channels = self.channels
        elif isinstance(channels, str):
            channels = tuple(_core.parse_channels(channels, self.header.num_channels))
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
        first_day_ms = int(day.astype("datetime64[ms]").astype(np.int64)) if day is not None else None
        start_ms, end_ms = window_bounds(start, end, first_day_ms)
        return core, channels, start_ms, end_ms

    def _warn_of_damage(self, salvage, stacklevel, start_ms=None, end_ms=None):
        """A warning for the damage a read stops at, or for each it goes
        past, where it may hold samples of the window."""
        for row in self.damage if salvage else self.damage[:1]:
            if not damage_may_hold_window(row, self.blocks, start_ms, end_ms, salvage):
                continue
            then = (f"passed over {row['skipped_bytes']} bytes, going on at offset "
                    f"{row['resumed_at']}" if row["resumed_at"] >= 0 else "nothing readable after it")
            what = then if salvage else "the read stops here (salvage=True goes on past it)"
            warnings.warn(
                f"{os.fsdecode(self._path)}: block {row['block']} at offset {row['offset']}: "
                f"{row['message']}; {what}",
                RecordingWarning,
                stacklevel=stacklevel + 1,
            )

    def _origin(self):
        return _Origin(self.station, self._station_options, self.header.num_channels)

    def _units(self, units, channels):
        """The unit of each channel of a read, its samples divided by the
        sensitivity when physical."""
        if units not in _UNITS:
            raise ValueError(f"units {units!r} is not \"counts\" or \"physical\"")
        if units == "counts":
            return None
        return tuple(_sensitivities(channels, self.station))

    def _segment(self, times, data, channels, sensitivities, **where):
        """A segment of what a read gave; with sensitivities, in physical
        units: each sample divided by its channel's, in float64."""
        units = None
        if sensitivities is not None:
            data = data.astype(np.float64) / np.array([s.value for s in sensitivities])
            units = tuple(s.input_units for s in sensitivities)
        return self._make_segment(times, data, channels, units, **where)

    def _make_segment(self, times, data, channels, units, **where):
        return Segment(times.view("datetime64[ms]"), data, channels, self._ms,
                       sampling_rate=self.header.sample_rate, source=self._system_path,
                       origin=self._origin(), units=units, **where)

    def read(self, channels=None, start=None, end=None, *, salvage=False, threads=None,
             units="counts"):
        """The samples of a window, as a list of :class:`Segment`, one a
        continuous stretch in file order; empty when no sample lies in it.

        ``channels``
            ``None`` for all, a channel number, a sequence of them (counted
            from 1), or a text as ``rectool export --channels`` takes it
            (``"1,3"``, ``"2-4"``, ``"all"``); the columns of ``data``
            follow its order.
        ``start``, ``end``
            the window: it takes each sample whose instant t has
            ``start <= t < end``; an unset bound does not limit. Each is a
            ``numpy.datetime64``, a ``datetime`` (naive ones are taken as
            UTC) or a string, read as ``rectool export`` reads ``--start``:
            an ISO 8601 date-time in UTC or with an offset
            (``"2026-12-01T10:00:00Z"``, ``"2026-12-01T11:00:00+01:00"``,
            ``"2026-12-01T10"``), a date alone (its midnight), a day of the
            year (``"2026-335T10:00"``, or as SEED writes it,
            ``"2026,335,10:00:00.0000"`` and ``"2026.335.10:00:00"``),
            epoch seconds (``"@1796119200.5"``), or a time of day alone
            (``"10:30"``, ``"10:30:00Z"``), which means that time on
            :attr:`first_day`; an end time of day at or before the start
            means the next day. A fraction may have up to 9 digits: the
            bound is that exact instant, as a ``datetime64`` of the same
            text is. An end that is not after the start raises ValueError.
        ``salvage``
            without it the read stops at the first damaged block and
            returns what came before, as ``rectool export`` does; with it
            the read goes on past damage from the next plausible block.
            Damage gives a :class:`RecordingWarning` only where what it
            passed over may hold samples of the window, as ``rectool
            export`` gives status 2 only then: not when a block of the
            recording that starts at or after the window's end comes before
            it, nor, with salvage, when the time it passed over (from
            ``before`` to ``after`` in ``damage``) misses the window.
        ``threads``
            how many threads decode, by default one a processor.
        ``units``
            ``"counts"``, the samples as recorded (``int16``), or
            ``"physical"``: each divided by its channel's sensitivity, as
            ``float64``, the unit in ``units`` of each segment (ValueError
            when the station gives no sensitivity of a channel read).

        Samples are decoded straight into the arrays returned, with the
        interpreter's lock released.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        unit_names = self._units(units, channels)
        stretches = core.read(list(channels), start_ms, end_ms, salvage, threads or 0)
        self._warn_of_damage(salvage, 2, start_ms, end_ms)
        return [self._segment(times, data, channels, unit_names) for times, data in stretches]

    def write(self, path, format, channels=None, start=None, end=None, *, salvage=False,
              station_file=None, network=None, station=None, location=None, channel_codes=None,
              encoding="steim2", record_length=4096, threads=None):
        # pylint: disable=redefined-builtin,too-many-arguments
        """Writes the samples of a window as miniSEED or SAC, as ``rectool
        export --format mseed`` or ``--format sac`` does, on the same
        writers, and returns the paths written, in the order they were
        created.

        ``path``
            for ``"mseed"``, the file, which holds the records of all the
            channels (``"-"`` is standard output, refused when it is a
            terminal); for ``"sac"``, the pattern of the names of the files,
            one a channel and continuous segment: ``{channel}`` stands for
            the channel number, ``{code}`` for the channel code,
            ``{segment}`` for the segment number counted from 1 over the
            write, and ``{start}`` for its first sample as
            ``20261201T100007.000Z``. A pattern must hold ``{segment}`` or
            ``{start}``, and ``{code}`` or ``{channel}`` for several channels;
            ``{network}``, ``{station}``, ``{location}``, ``{quality}``,
            ``{year}``, ``{doy}``, ``{month}``, ``{day}`` and ``{hour}`` are
            taken too, ``{{`` and ``}}`` are braces, and any other
            placeholder is refused.
        ``format``
            ``"mseed"``: miniSEED 2 data records (quality D, big-endian,
            each with a blockette 1000) that start at the time their trace
            implies for their first sample (the full time of the trace's
            first sample, then one interval a sample) and state the
            header's sample rate; a gap, an overlap or a time step (a row of
            ``time_steps``) ends the records of the trace before it, so that
            no sample lies more than half an interval from its full time.
            ``"sac"``: binary SAC files, header version 6, little-endian,
            the samples as 32-bit floats, one a channel and a segment that
            gaps, overlaps and time steps end.
        ``channels``, ``start``, ``end``, ``salvage``, ``threads``
            as :meth:`read` takes them; damage warns as :meth:`read` warns.
        ``station_file``, ``network``, ``station``, ``location``, ``channel_codes``
            the station, by default as the recording was opened with it: a
            station file (StationXML or rectool's TOML, as ``rectool
            --station-file`` takes it), whose codes, place and orientation
            the outputs carry, and the codes, which stand over a TOML
            file's and pick the station and the channels of a StationXML
            file: 1 or 2, 1 to 5 and up to 2 upper-case letters or digits,
            by default ``"XX"``, ``"STA"`` and none; one code of 3 for each
            channel, in the order of ``channels`` (or one for each channel
            of the recording), as a sequence or as one string with commas,
            by default the band code for the sample rate, ``H`` and the
            channel number (``"HH1"`` at 100 per second).
        ``encoding``, ``record_length``
            for ``"mseed"``: ``"steim2"``, ``"steim1"``, ``"int16"`` or
            ``"int32"``, and a power of two from 256 to 65536.

        A code, a record length or a pattern that rectool would refuse, two
        outputs of one name or an output that is the recording (of a
        :class:`Timeline`, any recording named, those that ``salvage`` left
        out too) raise ValueError with rectool's message, before anything
        is written; an
        output that cannot be created or written raises OSError, and a
        recording that cannot be read :class:`RecordingError` (a
        ``MemoryError`` too where memory lacks); the files the write could
        not complete are removed then. A thread that the system cannot give
        leaves the write on fewer threads, with the same bytes.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        codes = _write_codes(self._station_options, station_file, network, station, location,
                             channel_codes)
        options = _write_options(format, codes, encoding, record_length, threads)
        written = core.write(channels=list(channels), start=start_ms, end=end_ms,
                             salvage=salvage, options=dict(options, output=system_path(path)))
        self._warn_of_damage(salvage, 2, start_ms, end_ms)
        return [os.fsdecode(name) for name in written]

    def archive(self, root, channels=None, start=None, end=None, *, layout=None, replace=False,
                salvage=False, station_file=None, network=None, station=None, location=None,
                channel_codes=None, encoding="steim2", record_length=4096, threads=None):
        # pylint: disable=too-many-arguments
        """Merges the samples of a window into a station archive, as
        ``rectool archive`` does, on the same writer, and returns its report
        as ``rectool archive --json`` prints it, as a dict.

        ``root``
            the archive's folder, made when missing.
        ``layout``
            the path of each day file under ``root``, of the placeholders
            ``{network}``, ``{station}``, ``{location}``, ``{channel}`` (the
            channel code), ``{year}``, ``{doy}``, ``{month}``, ``{day}``,
            ``{hour}`` and ``{quality}``; None is SDS,
            ``{year}/{network}/{station}/{channel}.{quality}/{network}.{station}.{location}.{channel}.{quality}.{year}.{doy}``.
            It must hold ``{year}``, ``{channel}``, and ``{doy}`` or
            ``{month}`` with ``{day}``; with ``{hour}`` a file holds an hour.
        ``replace``
            archived samples that new ones meet at their time (within half
            an interval) with other values take the new values; without it
            they are kept, and counted as conflicts.
        ``channels``, ``start``, ``end``, ``salvage``, ``threads``
            as :meth:`read` takes them; damage warns as :meth:`read` warns.
        ``station_file``, ``network``, ``station``, ``location``, ``channel_codes``
            the station, as :meth:`write` takes it: the day files' paths
            and their records take its codes, matched with the recordings
            (their channels, rate and span) before anything is written.
        ``encoding``, ``record_length``
            as :meth:`write` takes them for ``"mseed"``.

        A sample already in the archive is not written again, so that a
        second call over the same recordings changes nothing and reports 0
        samples added. Each changed day file is written beside itself,
        flushed and renamed over the old one, under a lock of its own. The
        report holds ``day_files`` (each with ``path``, ``channel``,
        ``added``, ``present``, ``conflicts``, ``replaced``, ``written`` and
        ``conflict_spans``), ``totals`` and ``status``: 0, or 2 when
        conflicts kept archived values or damage was met. A layout, a code,
        a station file or a record length that rectool would refuse, or a
        day file that is not miniSEED of its channel, raise ValueError with
        rectool's message; a day file that cannot be written raises
        OSError, and a recording that cannot be read
        :class:`RecordingError`.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        codes = _write_codes(self._station_options, station_file, network, station, location,
                             channel_codes)
        options = _write_options("mseed", codes, encoding, record_length, threads)
        if not isinstance(replace, bool):
            raise TypeError(f"replace must be a bool, not {type(replace).__name__}")
        options.update(root=system_path(root),
                       layout=None if layout is None else system_path(layout), replace=replace)
        report = core.archive(channels=list(channels), start=start_ms, end=end_ms,
                              salvage=salvage, options=options)
        self._warn_of_damage(salvage, stacklevel=2)
        return json.loads(report)

    def iter_blocks(self, channels=None, start=None, end=None, *, salvage=False,
                    units="counts"):
        """The same samples as :meth:`read`, one block at a time, for
        recordings larger than memory: a :class:`Segment` of each block's
        samples in the window, whose ``block`` is the block's number and
        whose ``stretch`` is the index of the continuous stretch, in the
        list that :meth:`read` gives, that they belong to. Damage is met as
        :meth:`read` meets it; ``units`` are those of :meth:`read`.
        """
        core, channels, start_ms, end_ms = self._request(channels, start, end)
        unit_names = self._units(units, channels)
        self._warn_of_damage(salvage, 2, start_ms, end_ms)
        return self._blocks(core, channels, core.plan(start_ms, end_ms, salvage), unit_names)

    def _blocks(self, core, channels, plan, units):
        numbers = self.blocks["block"]
        for stretch, parts in enumerate(plan):
            for block, first, count in parts:
                times, data = self._open_core().read_block(block, first, count, list(channels))
                yield self._segment(times, data, channels, units, block=int(numbers[block]),
                                    stretch=stretch)

    def _count(self, channels, start, end, salvage=False):
        """How many sample instants a window takes."""
        core, _, start_ms, end_ms = self._request(channels, start, end)
        return sum(count for parts in core.plan(start_ms, end_ms, salvage) for _, _, count in parts)

    def __iter__(self):
        """Every block's samples of all channels, as :meth:`iter_blocks`."""
        return self.iter_blocks()

    # --- plotting -------------------------------------------------------------------

    def plot(self, channels=None, start=None, end=None, **options):
        """A matplotlib Figure of the window: see :func:`rectool.plot.plot`."""
        from . import plot as _plot  # pylint: disable=import-outside-toplevel

        return _plot.plot(self, channels=channels, start=start, end=end, **options)

    # --- xarray and dask --------------------------------------------------------------

    def to_xarray(self, chunks=None, fill=None, *, channels=None, start=None, end=None,
                  salvage=False, dtype=None):
        """The samples of a window as ``xarray.DataArray``: dims ``time``
        and ``channel``, a ``time`` coordinate of the sample instants (whole
        milliseconds; xarray keeps those it holds as ``datetime64[ns]``),
        a ``channel`` coordinate of the channel numbers, and the first file
        header's fields as attributes (its times as ISO 8601 text). With a
        :attr:`station`, coordinates along ``channel`` give each channel's
        ``code`` and ``name`` (``"7A.KW03.00.HHZ"``), its ``azimuth``,
        ``dip``, ``depth`` and ``sensitivity`` (NaN where not known), and
        attributes the station's codes, place, site and station file.

        ``fill=None``
            one ``int16`` DataArray when the window is one continuous
            stretch (or holds no sample), and otherwise a list of them, one
            a stretch as :meth:`read` gives them.
        ``fill=value``
            one DataArray across the gaps, as ``rectool export --gaps fill``
            writes it: each gap a row of ``value`` every sample interval, and
            of a later stretch the samples at or before the last one taken
            left out. Of ``dtype`` (``float64`` by default, so that
            ``fill=numpy.nan`` marks what is missing; a signed integer dtype
            of 16 bits or more holds an integer fill).
        ``chunks=None``
            the samples are read now, into NumPy arrays.
        ``chunks=n`` or ``chunks="file"``
            the data is a lazy dask array: each chunk one task that opens
            one recording and reads its blocks (whole blocks, up to the
            first that brings the chunk to ``n`` sample instants, or all of
            a stretch's blocks in one recording), and nothing is read until
            it is computed. The tasks hold only paths and block rows, so
            that dask's distributed scheduler can run them on any machine
            that reads the files at the same paths. The time coordinate is
            lazy too, ``datetime64[ms]`` until computed, and has no index,
            which xarray would have to compute to make: select with
            ``start`` and ``end``, or make it with ``set_xindex("time")``.

        ``channels``, ``start``, ``end`` and ``salvage`` are as in
        :meth:`read`. Needs ``xarray`` (Debian's ``python3-xarray``) and
        for chunks ``dask`` (``python3-dask``), imported only here.
        """
        from . import _xarray  # pylint: disable=import-outside-toplevel

        return _xarray.to_xarray(self, chunks, fill, channels=channels, start=start, end=end,
                                 salvage=salvage, dtype=dtype)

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
