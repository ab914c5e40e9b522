"""Sets of recordings for the tests of timelines: each recording's blocks
given by their times, with damage, alarms, cuts and bytes after them."""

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
    for name, spec in recordings.items():
        spec = spec if isinstance(spec, dict) else {"blocks": spec}
        paths.append(save(directory / name, **spec))
    return paths
