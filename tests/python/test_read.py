"""Samples, times and tables of a recording with a midnight, a gap, an
overlap and a damaged block, against what was written."""

import warnings

import numpy as np
import pytest

import rectool
from conftest import DAY, MS, expected_window
from recording_writer import Writer, ramp


def ms_of(values):
    return values.astype("datetime64[ms]").astype(np.int64)


def assert_segments(segments, expected, channels):
    assert len(segments) == len(expected)
    for segment, (times, data) in zip(segments, expected):
        assert segment.times.dtype == np.dtype("datetime64[ms]")
        assert segment.data.dtype == np.int16
        assert segment.data.shape == (len(times), len(channels))
        assert segment.channels == tuple(channels)
        np.testing.assert_array_equal(ms_of(segment.times), times)
        np.testing.assert_array_equal(segment.data, data)
        assert ms_of(segment.start) == times[0]
        assert ms_of(segment.end) == times[-1] + MS


@pytest.mark.parametrize("channels", [None, [1, 2, 3], [2], [3, 1], [2, 2]])
def test_read_gives_each_continuous_stretch_with_its_samples_and_times(timeline, channels):
    with rectool.open(timeline.path) as recording:
        with pytest.warns(rectool.RecordingWarning):
            segments = recording.read(channels=channels, salvage=True)
    chosen = channels or [1, 2, 3]
    assert_segments(segments, expected_window(timeline, chosen), chosen)


@pytest.mark.parametrize("text, channels", [("1,3", [1, 3]), ("2-3", [2, 3]),
                                            ("3,1-2", [3, 1, 2]), ("all", [1, 2, 3])])
def test_channels_take_the_text_that_rectool_export_takes(timeline, text, channels):
    with rectool.open(timeline.path) as recording:
        given = recording.read(channels=text, salvage=True)
        listed = recording.read(channels=channels, salvage=True)
    assert [s.channels for s in given] == [s.channels for s in listed]
    assert all(np.array_equal(a.data, b.data) for a, b in zip(given, listed))



def test_a_read_stops_at_damage_unless_it_salvages(timeline):
    with rectool.open(timeline.path) as recording:
        with pytest.warns(rectool.RecordingWarning) as stopped:
            before = recording.read(channels=[1])
        with warnings.catch_warnings(record=True) as salvaged:
            warnings.simplefilter("always")
            everything = recording.read(channels=[1], salvage=True)
    assert issubclass(rectool.RecordingWarning, UserWarning)
    (warning,) = stopped
    assert f"block 6 at offset {timeline.damaged_offset}" in str(warning.message)
    assert "stops here" in str(warning.message)
    assert [len(s) for s in before] == [300, 100, 100]
    assert [len(s) for s in everything] == [300, 100, 100, 200]
    assert [str(w.message) for w in salvaged] == [
        f"{timeline.path}: block 6 at offset {timeline.damaged_offset}: an info block lacks "
        f"its check id; passed over {recording.damage['skipped_bytes'][0]} bytes, going on "
        f"at offset {recording.damage['resumed_at'][0]}"]


def test_a_segment_gives_one_channel_as_a_view(timeline):
    with rectool.open(str(timeline.path).encode()) as recording:
        (first, *_) = recording.read(channels=[3, 1], salvage=True)
    np.testing.assert_array_equal(first.channel(1), first.data[:, 1])
    assert first.channel(1).base is not None
    assert len(first) == 300


def test_a_segment_knows_its_rate_and_refuses_a_channel_it_lacks(timeline):
    (first, *_) = rectool.read(timeline.path, channels=[3, 1], salvage=True)
    assert (first.sampling_rate, first.delta) == (100, 0.01)
    with pytest.raises(ValueError, match="channel 2 is not in this segment, whose channels "
                                         "are 3, 1"):
        first.channel(2)


@pytest.mark.parametrize("start, end, first_ms, count", [
    (None, None, 0, 300),
    ("2026-11-30T23:59:59Z", None, 1000, 200),
    (None, "2026-12-01T00:00:00.005Z", 0, 201),  # an end between samples
    ("2026-11-30T23:59:58.5Z", "2026-11-30T23:59:58.52Z", 500, 2),
])
def test_a_segment_slices_by_instants_sharing_its_arrays(timeline, start, end, first_ms, count):
    (first, *_) = rectool.read(timeline.path, channels=[1], salvage=True)
    part = first.slice(start, end)
    assert len(part) == count
    assert ms_of(part.times[0]) - ms_of(first.times[0]) == first_ms
    assert np.shares_memory(part.data, first.data)
    assert (part.sampling_rate, part.channels) == (100, (1,))


@pytest.mark.parametrize("start, end, message", [
    ("2026-12-02", None, "no sample of the segment lies in the window"),
    ("2026-12-01", "2026-11-30", "the end is not after the start"),
    ("23:59:59", None, "a time of day alone has no day here"),
])
def test_a_slice_without_samples_or_day_is_refused(timeline, start, end, message):
    (first, *_) = rectool.read(timeline.path, channels=[1], salvage=True)
    with pytest.raises(ValueError, match=message):
        first.slice(start, end)


def test_iterating_block_by_block_gives_the_same_samples(timeline):
    with rectool.open(timeline.path) as recording:
        whole = recording.read(channels=[3, 1], salvage=True)
        parts = list(recording.iter_blocks(channels=[3, 1], salvage=True))
        with pytest.warns(rectool.RecordingWarning):
            everything = list(recording)
    assert [p.block for p in parts] == [1, 2, 3, 4, 5, 7, 8]
    assert [p.stretch for p in parts] == [0, 0, 0, 1, 2, 3, 3]
    for index, segment in enumerate(whole):
        mine = [p for p in parts if p.stretch == index]
        np.testing.assert_array_equal(np.concatenate([p.data for p in mine]), segment.data)
        np.testing.assert_array_equal(np.concatenate([p.times for p in mine]), segment.times)
    assert len(everything) == 5 and everything[0].channels == (1, 2, 3)


def test_threads_do_not_change_what_is_read(timeline):
    with rectool.open(timeline.path) as recording:
        one = recording.read(threads=1, salvage=True)
        many = recording.read(threads=7, salvage=True)
    for a, b in zip(one, many, strict=True):
        np.testing.assert_array_equal(a.data, b.data)
        np.testing.assert_array_equal(a.times, b.times)


def test_block_table_holds_the_info_blocks_and_full_times(timeline):
    with rectool.open(timeline.path) as recording:
        blocks = recording.blocks
    assert list(blocks["block"]) == [1, 2, 3, 4, 5, 7, 8]
    np.testing.assert_array_equal(ms_of(blocks["start"]), [b.start_ms for b in timeline.blocks])
    assert list(blocks["samples"]) == [100] * 7
    assert list(blocks["sample_count"]) == [300] * 7
    assert list(blocks["check_id"]) == [0xA55A] * 7
    assert list(blocks["status_flags"][:5]) == [1, 2, 0, 1, 2]
    assert list(blocks["alarm_chans"][1]) == [0, 5, 0, 0, 0, 0, 0, 0]
    assert list(blocks["block_tick"][:3]) == [86_398_000, 86_399_000, 0]
    assert blocks["block_date"].dtype == np.dtype("datetime64[s]")
    assert blocks["block_date"][:3].astype(np.int64).tolist() == [DAY - 2, DAY - 1, DAY]
    assert blocks["date_agrees"].all()
    assert blocks["offset"][0] == 32036
    assert (blocks["size"] == 24 + 3 * 100 * 60 // 8 + 1 + 600).all()


def test_gaps_overlaps_damage_and_runs(timeline):
    with rectool.open(timeline.path) as recording:
        gaps, overlaps = recording.gaps, recording.overlaps
        damage, alarms = recording.damage, recording.alarms
        status = recording.status_runs
        assert recording.trailing_bytes == 0
    second = DAY * 1000
    assert gaps.tolist() == [
        (3, 4, np.datetime64(second + 1000, "ms"), np.datetime64(second + 1500, "ms"), 500, 50),
    ]  # the time from block 5 to 7 is the damage's, a row of its own below
    assert overlaps.tolist() == [
        (4, 5, np.datetime64(second + 2000, "ms"), np.datetime64(second + 2500, "ms"), 500, 50)
    ]
    assert len(damage) == 1
    row = damage[0]
    assert (row["block"], row["offset"], row["reason"]) == (6, timeline.damaged_offset,
                                                           "bad_check_id")
    assert row["resumed_at"] == timeline.damaged_offset + row["skipped_bytes"]
    assert not row["cut"] and row["message"] == "an info block lacks its check id"
    assert ms_of(row["before"]) == second + 3000 and ms_of(row["after"]) == second + 4000
    assert row["skipped_ms"] == np.timedelta64(1000, "ms")
    assert alarms.tolist() == [
        (2, 2, 3, np.datetime64(second - 1000, "ms"), np.datetime64(second + 1000, "ms"))
    ]
    # Blocks 1 to 5 have status 1, 2, 0, 1, 2 and blocks 7 and 8 status 0;
    # the run of block 7 does not go back across the damage.
    assert [(str(r["state"]), int(r["first_block"]), int(r["last_block"])) for r in status] == [
        ("bit0", 1, 1), ("bit1", 2, 2), ("clear", 3, 3), ("bit0", 4, 4), ("bit1", 5, 5),
        ("clear", 7, 8)]


def test_the_recording_spans_its_samples_from_the_first_blocks_day(timeline):
    with rectool.open(timeline.path) as recording:
        assert recording.start == np.datetime64("2026-11-30T23:59:58.000")
        assert recording.end == np.datetime64("2026-12-01T00:00:06.000")
        assert recording.first_day == np.datetime64("2026-11-30")
        assert recording.channels == (1, 2, 3)


def test_header_holds_every_field(timeline):
    with rectool.open(timeline.path) as recording:
        header = recording.header
    assert (header.header_check, header.sample_rate, header.samples_per_second,
            header.num_channels, header.num_blocks) == (1, 100, 300, 3, 8)
    assert header.first_block_time == np.datetime64((DAY - 2) * 1000, "ms")
    assert header.first_block_time.dtype == np.dtype("datetime64[ms]")
    assert header.last_block_time is None
    assert header.last_block_size == 24 + 2251 + 600
    assert header.ms_per_sample == MS and header.flag_len == 2251
    assert header.problems == () and len(header.block_table) == 32000


def cut_recording(tmp_path, limit=None, tail=b""):
    writer = Writer(sample_rate=100, channels=2)
    for second in range(3):
        writer.block(36_000_000 + 1000 * second, ramp(100, 2, base=second))
    writer.bytes(tail)
    return writer.save(tmp_path / "cut.rec", limit)


def test_bytes_after_the_last_block_are_counted(tmp_path):
    with rectool.open(cut_recording(tmp_path, tail=bytes(10))) as recording:
        assert recording.trailing_bytes == 10
        assert len(recording.damage) == 0 and len(recording.read()[0]) == 300


def test_a_last_block_cut_short_is_damage_and_the_blocks_before_are_read(tmp_path):
    full = len(Writer(sample_rate=100, channels=2).contents())
    path = cut_recording(tmp_path)
    size = path.stat().st_size
    with rectool.open(cut_recording(tmp_path, limit=size - 5)) as recording:
        cut_at = recording.damage["offset"][0]
        assert recording.damage["reason"].tolist() == ["cut_payload"]
        assert recording.damage["cut"].tolist() == [True]
        assert recording.damage["resumed_at"].tolist() == [-1]
        assert recording.damage["skipped_bytes"].tolist() == [size - 5 - cut_at]
        # The bytes of the cut block are bytes after the last whole block.
        assert recording.trailing_bytes == size - 5 - cut_at
        with pytest.warns(rectool.RecordingWarning):
            (segment,) = recording.read()
    assert full == 32036 and len(segment) == 200
    np.testing.assert_array_equal(segment.data[100:], ramp(100, 2, base=1))


def test_a_block_without_a_date_lies_on_1970_01_01(tmp_path):
    writer = Writer(sample_rate=100, channels=1)
    writer.block(36_000_000, ramp(3, 1))
    with rectool.open(writer.save(tmp_path / "undated.rec")) as recording:
        (segment,) = recording.read()
    assert segment.times.tolist() == [
        np.datetime64("1970-01-01T10:00:00.000"),
        np.datetime64("1970-01-01T10:00:00.010"),
        np.datetime64("1970-01-01T10:00:00.020"),
    ]


def test_a_recording_without_blocks_reads_as_nothing(tmp_path):
    with rectool.open(Writer().save(tmp_path / "empty.rec")) as recording:
        assert recording.read() == [] and len(recording.blocks) == 0
        assert recording.start is None and recording.end is None


def test_time_steps_are_a_table_of_the_blocks_that_step(tmp_path):
    # 1-s blocks at 100 per second, 4 then 7 ms after the block before: the
    # third lies 11 ms from the time the first implies for it.
    writer = Writer(sample_rate=100, channels=1)
    for number, tick in enumerate((0, 1004, 2011, 3011)):
        writer.block(36_000_000 + tick, ramp(100, 1, base=number * 100), date=DAY + 36_000)
    path = writer.save(tmp_path / "steps.rec")
    with rectool.open(path) as recording:
        assert recording.time_steps.dtype.names == ("before_block", "step_ms")
        assert recording.time_steps.tolist() == [(3, 11)]
        assert len(recording.gaps) == 0 and len(recording.overlaps) == 0
    with rectool.open_many([path]) as timeline:
        assert timeline.time_steps.tolist() == [(0, 3, 11)]
