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
from ._timeline import Member, Timeline, TimelineSegment

__all__ = ["open", "open_many", "read", "Header", "Member", "Recording", "RecordingError",
           "RecordingWarning", "Segment", "Timeline", "TimelineSegment"]


def open(path):  # pylint: disable=redefined-builtin
    """Opens the recording at ``path`` (a str, bytes or path-like, as
    :func:`open` takes it: a name that is no UTF-8 as bytes, or as a str
    with its bytes in surrogate escapes, as ``os.fsdecode`` gives it).

    Reads the file header and the info blocks; the samples are read when
    asked for. Raises :class:`RecordingError` when the file cannot be read
    or is not a recording that data can be read from (its ``error`` says
    why, and ``header`` holds a file header with problems), or when memory
    for its buffers cannot be had (``error`` ``"out_of_memory"``; the
    memory a recording takes follows what the file holds, not what its
    header claims); ``ValueError`` for a path with a null byte in it, which
    is never cut off there; ``TypeError`` for what is no path.
    """
    return Recording(path)


def read(path, channels=None, start=None, end=None, **options):
    """The samples of a recording in one call: ``open(path).read(...)``,
    with every option of :meth:`Recording.read` (``salvage``, ``threads``);
    the recording is closed again."""
    with Recording(path) as recording:
        return recording.read(channels, start, end, **options)


def open_many(paths, *, salvage=False):
    """Opens several recordings of one recorder as one :class:`Timeline`.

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
    :class:`RecordingError`.
    """
    return Timeline(paths, salvage=salvage)
