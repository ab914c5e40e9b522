"""The exception that failures of the recording library raise, and the
warning that damage gives."""

import os

from ._file import Header


class RecordingError(OSError):
    """A recording could not be read, or not as a recording.

    Being an ``OSError``, it is caught wherever failures of files are. Its
    attributes:

    ``error``
        the library's name of the failure, stable for scripts: for example
        ``"cannot_open"``, ``"short_header"``, ``"bad_format_mark"``,
        ``"sample_rate_out_of_range"``, ``"read_failed"``,
        ``"recording_changed"``, ``"out_of_memory"`` (memory lacking, for
        which the error is a ``MemoryError`` too) or ``"no_thread"`` (the
        system could not give a thread that the work could not do without).
    ``errno``, ``strerror``
        the system's error number and its text, for failures that come from
        the system (``errno`` is ``None`` for the others).
    ``filename``
        the path of the recording.
    ``header``
        for a file header that data cannot be read with, the
        :class:`rectool.Header` it holds; otherwise ``None``.
    ``looks_like``
        for a file of another kind given as a recording, what it looks like
        (``"miniSEED"``, ``"SAC"``, ``"csv"``, ``"tsv"``, ``"text"``, ...),
        as the message says: ``"not a recording; this looks like
        miniSEED"``; otherwise ``None``.
    """

    def __init__(self, error, description, errno=None, filename=None, header=None,
                 looks_like=None):
        # pylint: disable=too-many-arguments
        text = description if not errno else f"{description}: {os.strerror(errno)}"
        super().__init__(errno or None, text, filename)
        self.error = error
        self.description = description
        self.header = header
        self.looks_like = looks_like

    def __str__(self):
        return f"{self.filename}: {self.strerror}" if self.filename else self.strerror

    def __reduce__(self):
        return (type(self), (self.error, self.description, self.errno, self.filename, self.header,
                             self.looks_like))


class _LackOfMemory(RecordingError, MemoryError):
    """A RecordingError of out_of_memory, caught as a MemoryError too."""


class RecordingWarning(UserWarning):
    """A read met a damaged block: it names the block and its offset.

    Without ``salvage=True`` a read stops at the first damaged block and
    returns what came before it, as ``rectool export`` does; with it the
    read goes on at the next plausible block, warning for each damaged one.
    """


def library_error(error, description, errno, filename, header_fields, looks_like=None):
    """Made by the compiled module for each failure it raises."""
    # pylint: disable=too-many-arguments
    header = Header.from_fields(header_fields) if header_fields is not None else None
    name = os.fsdecode(filename) if filename else None
    kind = _LackOfMemory if error == "out_of_memory" else RecordingError
    return kind(error, description, errno, name, header, looks_like)
