"""Sets of recordings for the tests of timelines: each recording's blocks
given by their times, with damage, alarms, cuts and bytes after them."""

import struct

import numpy as np

from conftest import DAY
from recording_writer import Writer, ramp

SECOND = 1000
DAMAGED = {"check_id": 0x1234}
ALARM = {"alarms": (1,) + (0,) * 7, "status": 1}


def save(path, blocks, cut=0, tail=b"", channels=2, rate=100):
    """blocks: (ms after 2026-12-01 00:00 UTC, samples per channel, options)."""
    writer = Writer(sample_rate=rate, channels=channels)
    for at, rows, options in blocks:
        ms = DAY * 1000 + at
        writer.block(ms % 86_400_000, ramp(rows, channels, base=at // 10), date=ms // 1000,
                     **options)
    writer.bytes(tail)
    data = writer.contents()
    path.write_bytes(data[: len(data) - cut])
    return path


def make(directory, recordings):
    """Saves each recording (its blocks, or save's options) in directory; their paths."""
    paths = []
    for name, options in recordings.items():
        options = options if isinstance(options, dict) else {"blocks": options}
        paths.append(save(directory / name, **options))
    return paths


def hourly_week(directory, rate=20, channels=2, short_hour=50):
    """A week of hourly recordings from 2026-12-01 00:00 UTC, named by their
    hour: sixty one-minute blocks each, but for the hour short_hour, whose
    recorder stopped a minute early. Channel 1 counts from -50 to 49 and
    over again; channel c adds 10 * (c - 1). Every sample fits a byte, so
    that the blocks are made at once and not sample by sample."""
    directory.mkdir(exist_ok=True)
    rows = rate * 60
    flag_len = rate * channels * 60 // 8 + 1
    samples = (np.arange(rows)[:, None] % 100 - 50) + 10 * np.arange(channels)[None, :]
    payload = samples.astype(np.int8).tobytes()
    size = 24 + flag_len + len(payload)
    paths = []
    for hour in range(7 * 24):
        start = DAY + hour * 3600
        blocks = 59 if hour == short_hour else 60
        writer = Writer(sample_rate=rate, channels=channels, first_block_time=start)
        body = bytearray()
        for minute in range(blocks):
            at = start + minute * 60
            body += struct.pack("<HH8BIIi", 0xA55A, 0, *(0,) * 8, at, (at % 86400) * 1000, size)
            body += bytes(flag_len) + payload
        writer._count, writer._last_size = blocks, size  # pylint: disable=protected-access
        writer._last_offset = 32036 + (blocks - 1) * size  # pylint: disable=protected-access
        path = directory / f"{np.datetime64(start, 's').astype(object):%Y-%m-%dT%H}.rec"
        path.write_bytes(writer.header() + bytes(body))
        paths.append(path)
    return paths
