"""Recordings that the tests write themselves, and what they hold."""

import dataclasses

import numpy as np
import pytest

from recording_writer import Writer, ramp

DAY = 1_796_083_200  # 2026-12-01 00:00:00 UTC, in seconds
MS = 10  # 100 samples per second


def pytest_configure(config):
    # The timeline's damaged block warns on every read; tests that are about
    # the warning catch it themselves.
    config.addinivalue_line("filterwarnings", "ignore::rectool.RecordingWarning")


@dataclasses.dataclass
class Written:
    """A block as written: its full time in ms and its samples."""

    start_ms: int
    samples: np.ndarray
    number: int

    def times(self):
        return self.start_ms + MS * np.arange(len(self.samples), dtype=np.int64)


def _at(seconds_after_midnight):
    """Tick and date of an instant given in seconds from 2026-12-01 00:00 UTC."""
    ms = round(seconds_after_midnight * 1000)
    return ms % 86_400_000, DAY + ms // 1000


@dataclasses.dataclass
class Timeline:
    path: object
    blocks: list  # the readable blocks as written
    stretches: list  # of lists of block numbers, the continuous stretches
    damaged_block: int
    damaged_offset: int


@pytest.fixture(scope="session")
def timeline(tmp_path_factory):
    """3 channels at 100 per second, one-second blocks: two before midnight
    and one after it without a seam, then a gap of 0.5 s, an overlap of
    0.5 s, a damaged block, and two blocks after it. Channel 2 is in alarm
    in blocks 2 and 3."""
    writer = Writer(sample_rate=100, channels=3, first_block_time=DAY - 2)
    plan = [(-2.0, 1, (0, 0, 0)), (-1.0, 2, (0, 5, 0)), (0.0, 3, (0, 1, 0)),
            (1.5, 4, (0, 0, 0)), (2.0, 5, (0, 0, 0))]
    blocks = []
    for seconds, number, alarms in plan:
        tick, date = _at(seconds)
        samples = ramp(100, 3, base=number * 100)
        writer.block(tick, samples, date=date, alarms=alarms + (0,) * 5, status=number % 3)
        blocks.append(Written(DAY * 1000 + round(seconds * 1000), samples, number))
    damaged_offset = len(writer.contents())
    tick, date = _at(3.0)
    writer.block(tick, ramp(100, 3, base=600), date=date, check_id=0x1234)
    for seconds, number in ((4.0, 7), (5.0, 8)):
        tick, date = _at(seconds)
        samples = ramp(100, 3, base=number * 100)
        writer.block(tick, samples, date=date)
        blocks.append(Written(DAY * 1000 + round(seconds * 1000), samples, number))
    path = writer.save(tmp_path_factory.mktemp("timeline") / "timeline.rec")
    return Timeline(path, blocks, [[1, 2, 3], [4], [5], [7, 8]], 6, damaged_offset)


def expected_window(timeline, channels, start_ms=None, end_ms=None):
    """The stretches of a window worked out sample by sample: (times, data) each."""
    by_number = {b.number: b for b in timeline.blocks}
    columns = [c - 1 for c in channels]
    result = []
    for numbers in timeline.stretches:
        times = np.concatenate([by_number[n].times() for n in numbers])
        data = np.concatenate([by_number[n].samples for n in numbers])[:, columns]
        keep = np.ones(len(times), bool)
        if start_ms is not None:
            keep &= times >= start_ms
        if end_ms is not None:
            keep &= times < end_ms
        if keep.any():
            result.append((times[keep], data[keep]))
    return result
