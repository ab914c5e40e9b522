"""What every module knows of a recording file: its path as the system takes
it, and its file header. It imports no other module of the package, so that
those that share it import one another in one direction only."""

import dataclasses
import os

import numpy as np


def system_path(path):
    """The bytes the system takes for a path given as str, bytes or
    path-like, as open() takes them: a str that is not UTF-8 in its
    surrogate escapes, and no embedded null byte."""
    encoded = os.fsencode(os.fspath(path))
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def _instant(seconds):
    """A header time: seconds since 1970, 0 meaning "not recorded"."""
    return np.datetime64(seconds * 1000, "ms") if seconds else None


@dataclasses.dataclass(frozen=True)
class Header:
    """Every field of a recording's file header, and the values derived from it.

    ``first_block_time`` and ``last_block_time`` are ``datetime64[ms]``, or
    ``None`` where the header did not record them (a 0 in the file).
    ``problems`` names what is wrong with the header (empty for a usable
    one), in the library's names.
    """

    header_check: int
    sample_rate: int
    samples_per_second: int
    num_channels: int
    num_blocks: int
    last_block_size: int
    first_block_time: object
    last_block_time: object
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
        values["first_block_time"] = _instant(values["first_block_time"])
        values["last_block_time"] = _instant(values["last_block_time"])
        return cls(**values)
