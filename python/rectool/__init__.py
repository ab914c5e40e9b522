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
"""

from ._core import __version__
from ._errors import RecordingError, RecordingWarning
from ._recording import Header, Recording, Segment

__all__ = ["open", "Header", "Recording", "RecordingError", "RecordingWarning", "Segment"]


def open(path):  # pylint: disable=redefined-builtin
    """Opens the recording at ``path`` (a str, bytes or path-like, as
    :func:`open` takes it).

    Reads the file header and the info blocks; the samples are read when
    asked for. Raises :class:`RecordingError` when the file cannot be read
    or is not a recording that data can be read from (its ``error`` says
    why, and ``header`` holds a file header with problems).
    """
    return Recording(path)
