"""Windows take each sample whose instant t has start <= t < end, with the
bounds given in every accepted form."""

import datetime as dt

import numpy as np
import pytest

import rectool
from conftest import DAY, expected_window
from test_read import assert_segments

MIDNIGHT = DAY * 1000  # ms of 2026-12-01 00:00:00 UTC
UTC = dt.timezone.utc

# (name, start, end, start ms, end ms): the ms are the bounds as instants.
CASES = [
    ("start at a sample takes it, end at a sample leaves it",
     "2026-12-01T00:00:00.500Z", "2026-12-01T00:00:00.700Z", MIDNIGHT + 500, MIDNIGHT + 700),
    ("a start a millisecond after a sample begins at the next",
     "2026-12-01T00:00:00.501Z", None, MIDNIGHT + 501, None),
    ("an end a millisecond after a sample takes it",
     None, "2026-12-01T00:00:00.501", None, MIDNIGHT + 501),
    ("a start of a fraction of a millisecond rounds up",
     dt.datetime(2026, 12, 1, 0, 0, 0, 500, tzinfo=UTC), None, MIDNIGHT + 1, None),
    ("a text finer than a millisecond takes the samples on its side of it",
     "2026-12-01T00:00:00.500001Z", "2026-12-01T00:00:00.7000001", MIDNIGHT + 501, MIDNIGHT + 701),
    ("across midnight, as datetime64 of seconds",
     np.datetime64("2026-11-30T23:59:59"), np.datetime64("2026-12-01T00:00:01"),
     MIDNIGHT - 1000, MIDNIGHT + 1000),
    ("datetime64 of nanoseconds",
     np.datetime64(MIDNIGHT * 1_000_000 + 1, "ns"), None, MIDNIGHT + 1, None),
    ("an aware datetime in another zone",
     dt.datetime(2026, 12, 1, 1, 0, 1, tzinfo=dt.timezone(dt.timedelta(hours=1))), None,
     MIDNIGHT + 1000, None),
    ("a naive datetime is UTC", None, dt.datetime(2026, 12, 1, 0, 0, 2, 250_000), None,
     MIDNIGHT + 2250),
    ("an offset in the text", "2026-12-01T01:00:04.5+01:00", None, MIDNIGHT + 4500, None),
    ("a window in the gap takes nothing",
     "2026-12-01T00:00:01.000Z", "2026-12-01T00:00:01.500Z", MIDNIGHT + 1000, MIDNIGHT + 1500),
    ("a window across the overlap takes both stretches",
     "2026-12-01T00:00:01.900Z", "2026-12-01T00:00:02.600Z", MIDNIGHT + 1900, MIDNIGHT + 2600),
    ("a window across the damage",
     "2026-12-01T00:00:02.900Z", "2026-12-01T00:00:04.100Z", MIDNIGHT + 2900, MIDNIGHT + 4100),
    ("a time of day is on the first block's day",
     "23:59:59.5", None, MIDNIGHT - 500, None),
    ("an end of day before the start is on the next day",
     "23:59:59.5", "00:00:00.250", MIDNIGHT - 500, MIDNIGHT + 250),
    ("an end of day equal to the start is a day later",
     "23:59:59.5", "23:59:59.5", MIDNIGHT - 500, MIDNIGHT - 500 + 86_400_000),
    ("a day of the year and epoch seconds",
     "2026-335T00:00:00.5", "@1796083202.25", MIDNIGHT + 500, MIDNIGHT + 2250),
    ("a window before the recording", "2026-11-01", "2026-11-02", MIDNIGHT - 30 * 86_400_000,
     MIDNIGHT - 29 * 86_400_000),
    ("a date alone is its midnight", "2026-12-01", None, MIDNIGHT, None),
]


@pytest.mark.parametrize("name, start, end, start_ms, end_ms", CASES, ids=[c[0] for c in CASES])
def test_window_takes_the_samples_between_its_bounds(timeline, name, start, end, start_ms,
                                                     end_ms):
    with rectool.open(timeline.path) as recording:
        segments = recording.read(channels=[1, 3], start=start, end=end, salvage=True)
        blockwise = list(recording.iter_blocks(channels=[1, 3], start=start, end=end,
                                               salvage=True))
    expected = expected_window(timeline, [1, 3], start_ms, end_ms)
    assert_segments(segments, expected, [1, 3])
    assert sum(len(b) for b in blockwise) == sum(len(s) for s in segments)


def test_windows_laid_end_to_end_take_each_sample_once(timeline):
    edges = [None, "2026-11-30T23:59:58.995Z", "2026-12-01T00:00:00Z", "2026-12-01T00:00:01.750Z",
             "2026-12-01T00:00:02.205Z", "2026-12-01T00:00:04.5Z", None]
    with rectool.open(timeline.path) as recording:
        pieces = [recording.read(start=a, end=b, salvage=True) for a, b in zip(edges, edges[1:])]
        whole = recording.read(salvage=True)
    times = np.concatenate([s.times for part in pieces for s in part])
    np.testing.assert_array_equal(np.sort(times), np.sort(np.concatenate([s.times for s in whole])))


@pytest.mark.parametrize(
    "start, error",
    [("yesterday", ValueError), ("25:00", ValueError), (12, TypeError),
     (np.datetime64("NaT"), ValueError), ("10:00+01:00", ValueError), ("10", ValueError),
     ("2026-12-01T10:00:00.0000000001", ValueError)],
)
def test_bounds_that_are_no_instant_are_refused(timeline, start, error):
    with rectool.open(timeline.path) as recording:
        with pytest.raises(error):
            recording.read(start=start)


@pytest.mark.parametrize("start, end", [
    ("2026-12-01T00:00:00Z", "2026-12-01T00:00:00Z"),
    ("2026-12-01T00:00:02.4Z", "2026-12-01T00:00:02.1Z"),
    (np.datetime64("2026-12-01T00:00:01"), "2026-12-01T00:00:00.5"),
])
def test_an_end_not_after_the_start_is_refused_as_export_refuses_it(timeline, start, end):
    with rectool.open(timeline.path) as recording:
        with pytest.raises(ValueError, match="is not after the start"):
            recording.read(start=start, end=end)
