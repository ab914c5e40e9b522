"""Read the recordings of a multi-channel data recorder into NumPy arrays.

A recording holds signed 16-bit samples of up to 8 channels in time-stamped
data blocks. ::

    import rectool

    with rectool.open("day.rec") as recording:
        print(recording.header.sample_rate, len(recording.blocks), recording.gaps)
        for segment in recording.read(channels=[1, 3], start="2026-12-01T10:00:00Z",
                                      end="2026-12-01T11:00:00Z"):
            print(segment.start, segment.times[-1], segment.data.shape)
        recording.plot(channels=1).savefig("day.png")
        recording.write("day.mseed", "mseed", network="7A", station="KW03")

Times are ``datetime64[ms]`` in UTC. A block's time is the instant whose
time of day is its tick that lies nearest to its date (1970-01-01 for a
block without a date). Reads return one :class:`Segment` a continuous
stretch: a new one begins at every gap (at least one sample interval
missing between consecutive blocks that hold samples), overlap (a block
starting at or before the last sample before it) and damaged block. A read
stops at the first damaged block with a :class:`RecordingWarning`, unless
asked to salvage what follows. Failures raise :class:`RecordingError`.

:meth:`Recording.write` writes a window as miniSEED or SAC, the formats of
seismology, with the network, station, location and channel codes they
carry, on the writers of ``rectool export``; :meth:`Segment.write` writes
one segment.

A station file (StationXML, or rectool's own TOML; see ``man rectool``)
tells the station that made a recording: ``rectool.open(path,
station_file="kw03.toml")`` gives its :class:`Station` as ``station``, the
codes of each segment, samples in physical units with
``read(units="physical")``, and the codes, place and orientation in every
file written. ::

    with rectool.open("day.rec", station_file="kw03.xml") as recording:
        print(recording.station.name, recording.station.channel(1).sensitivity)
        for segment in recording.read(units="physical"):
            print(segment.codes, segment.units, segment.data.dtype)

:func:`open_many` opens a recorder's files as one :class:`Timeline`, with
the interface of one recording across them all; ``to_xarray()`` gives
xarray DataArrays of either, lazy dask arrays with ``chunks=``. ::

    with rectool.open_many("week/*.rec") as week:
        print(len(week.recordings), week.gaps[["after_file", "before_file", "start"]])
        means = week.to_xarray(chunks="file", fill=float("nan")).mean("time").compute()
"""

from ._core import __version__
from ._errors import RecordingError, RecordingWarning
from ._file import Header
from ._recording import Recording, Segment
from ._station import Sensitivity, Station, StationChannel
from ._timeline import Member, Timeline, TimelineSegment

__all__ = ["open", "open_many", "read", "Header", "Member", "Recording", "RecordingError",
           "RecordingWarning", "Segment", "Sensitivity", "Station", "StationChannel", "Timeline",
           "TimelineSegment"]

_STATION_OPTIONS = ("station_file", "network", "station", "location", "channel_codes")


def open(path, *, station_file=None, network=None, station=None, location=None,
         channel_codes=None):  # pylint: disable=redefined-builtin
    """Opens the recording at ``path`` and returns it as a
    :class:`Recording`, which holds its file header (``header``) and what
    its blocks hold (``blocks``, ``gaps``, ``overlaps``, ``damage``,
    ``alarms``, ``status_runs``), and reads samples when asked:
    :meth:`Recording.read` gives a list of :class:`Segment`, one a
    continuous stretch, :meth:`Recording.iter_blocks` the same block by
    block, :meth:`Recording.plot` a matplotlib Figure, :meth:`Recording.write`
    miniSEED or SAC and :meth:`Recording.to_xarray` xarray DataArrays. It is
    a context manager that closes the file at the end of ``with``::

        with rectool.open("demo.rec") as recording:
            print(recording.header.sample_rate, recording.gaps)
            for segment in recording.read(channels="1,3", start="10:03:30", end="10:04:30"):
                print(segment.start, segment.data.shape)

    Opening reads the file header and the info blocks; the samples are read
    when asked for. ``path`` is a str, bytes or path-like, as :func:`open`
    takes it. For a directory of a recorder's files, or a glob of them,
    :func:`open_many` gives one :class:`Timeline`.

    Raises :class:`RecordingError` when the file cannot be read or is not a
    recording that data can be read from: its ``error`` says why, its
    ``header`` holds a file header with problems, and for a file of another
    kind ``looks_like`` names it (``"miniSEED"``, ``"SAC"``, ``"csv"``, ...);
    ``error`` is ``"out_of_memory"`` when memory for its buffers cannot be
    had (the memory a recording takes follows what the file holds, not what
    its header claims). ``ValueError`` for a path with a null byte in it;
    ``TypeError`` for what is no path.

    ``station_file`` names the station's file, StationXML or rectool's TOML,
    matched against the recording as ``rectool --station-file`` matches it;
    the recording's ``station`` is then its :class:`Station`. ``network``,
    ``station``, ``location`` and ``channel_codes`` (one per channel of the
    recording) stand over a TOML file's codes, each with a warning, and pick
    the station and the channels of a StationXML file; without a file they
    are the codes alone. A file that cannot be read, is neither form, or
    does not fit the recording (a channel it does not describe, a sample
    rate that differs, epochs that do not cover the recording) raises
    ValueError with rectool's message.
    """
    return Recording(path, station_file=station_file, network=network, station=station,
                     location=location, channel_codes=channel_codes)


def read(path, channels=None, start=None, end=None, **options):
    """The samples of a window of a recording in one call: opens it, reads
    and closes it again, and returns what :meth:`Recording.read` returns, a
    list of :class:`Segment`, one a continuous stretch, each with its
    ``times`` (``datetime64[ms]``) and ``data`` (``int16``, a column a
    channel)::

        segments = rectool.read("demo.rec", channels="1,3", start="10:03:30",
                                end="10:04:30")
        print([len(segment) for segment in segments])  # [3000, 2500]

    ``channels`` is ``None`` for all, a number, a list, or a text as
    ``rectool export --channels`` takes it (``"1,3"``, ``"2-4"``,
    ``"all"``); ``start`` and ``end`` are instants or times of day, as
    :meth:`Recording.read` takes them, and so are the other options
    (``salvage``, ``threads``, ``units``), with those of :func:`open`
    (``station_file`` and the codes). To read a recording more than once,
    or its tables, :func:`open` it.
    """
    station = {name: options.pop(name) for name in _STATION_OPTIONS if name in options}
    with Recording(path, **station) as recording:
        return recording.read(channels, start, end, **options)


def open_many(paths, *, salvage=False, station_file=None, network=None, station=None,
              location=None, channel_codes=None):
    """Opens several recordings of one recorder as one :class:`Timeline`,
    and returns it: it has the interface of one :class:`Recording` across
    them all (``read``, ``iter_blocks``, ``plot``, ``write``, ``to_xarray``
    and the tables, whose rows name their file), its ``recordings`` the
    files in timeline order. A context manager, as a recording is::

        with rectool.open_many("station/*.rec") as station:
            print(len(station.recordings), station.gaps[["after_file", "before_file", "start"]])
            segments = station.read(channels=1, start="2026-12-03T02:58Z",
                                    end="2026-12-03T03:02Z")

    ``paths`` is a path, a glob (a str with ``*``, ``?`` or ``[``; ``**``
    descends into directories; a ``pathlib.Path`` is never one), a
    directory (its regular ``.rec`` files), or an iterable of them. A glob
    that matches nothing, or a directory without recordings, raises
    FileNotFoundError.

    Every header is read, and each recording's first full time, before the
    scan over them all in timeline order. A recording that cannot be opened
    or whose header is unusable raises :class:`RecordingError`, or with
    ``salvage=True`` is left out with a :class:`RecordingWarning` (as
    ``rectool export --salvage`` leaves it out); recordings that disagree in
    channels or sample rate raise ValueError. A read error ends it with
    :class:`RecordingError`. The station options are those of :func:`open`,
    matched against the span of all the recordings.
    """
    return Timeline(paths, salvage=salvage, station_file=station_file, network=network,
                    station=station, location=location, channel_codes=channel_codes)
