"""A read, a plot, a DataArray and a write of a window warn of damage only
where what it passed over may hold samples of the window, as ``rectool
export`` gives status 2 only then. The timeline fixture's block 6, from
00:00:03 to 00:00:04, is damaged; block 4 starts at 00:00:01.5 and block 5
at 00:00:02, before it."""

import warnings

import pytest

import rectool

# (name, start, end, warns without salvage, warns with it)
DAY = "2026-12-01T"
WINDOWS = [
    ("before a block past its end", "2026-11-30T23:59:58Z", DAY + "00:00:00.500Z", False, False),
    ("up to the damage", DAY + "00:00:02Z", DAY + "00:00:03Z", True, False),
    ("across the damage", DAY + "00:00:02.900Z", DAY + "00:00:04.100Z", True, True),
    ("from the end of the damage", DAY + "00:00:04Z", DAY + "00:00:05.500Z", True, False),
    ("the whole recording", None, None, True, True),
]


def _read(recording, start, end, salvage, _tmp_path):
    recording.read(channels=[1], start=start, end=end, salvage=salvage)


def _blocks(recording, start, end, salvage, _tmp_path):
    list(recording.iter_blocks(channels=[1], start=start, end=end, salvage=salvage))


def _plot(recording, start, end, salvage, _tmp_path):
    pytest.importorskip("matplotlib")
    recording.plot(channels=[1], start=start, end=end, salvage=salvage)


def _xarray(recording, start, end, salvage, _tmp_path):
    pytest.importorskip("xarray")
    recording.to_xarray(channels=[1], start=start, end=end, salvage=salvage)


def _write(recording, start, end, salvage, tmp_path):
    recording.write(str(tmp_path / "{segment}.sac"), "sac", channels=[1], start=start, end=end,
                    salvage=salvage)


READERS = [_read, _blocks, _plot, _xarray, _write]


@pytest.mark.parametrize("reader", READERS, ids=[r.__name__[1:] for r in READERS])
@pytest.mark.parametrize("name, start, end, warns, salvage_warns", WINDOWS,
                         ids=[w[0] for w in WINDOWS])
def test_damage_warns_only_where_it_may_hold_samples_of_the_window(
        timeline, tmp_path, reader, name, start, end, warns, salvage_warns):
    # pylint: disable=too-many-arguments
    for salvage, expected in ((False, warns), (True, salvage_warns)):
        with rectool.open(timeline.path) as recording:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                reader(recording, start, end, salvage, tmp_path)
        found = [w for w in caught if issubclass(w.category, rectool.RecordingWarning)]
        assert bool(found) == expected, (name, salvage, [str(w.message) for w in found])
        assert all("block 6 at offset" in str(w.message) for w in found)


def test_a_timeline_stopped_at_damage_warns_of_the_recordings_left_unread(timeline, tmp_path):
    later = tmp_path / "later.rec"
    later.write_bytes(timeline.path.read_bytes())
    with rectool.open_many([timeline.path, later]) as both:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            # later.rec begins as timeline.rec does, before the window's end.
            both.read(channels=[1], start="2026-11-30T23:59:58Z", end=DAY + "00:00:00.500Z")
    assert [str(w.message) for w in caught if issubclass(w.category, rectool.RecordingWarning)]
