"""Several recordings as one timeline: open_many reads the samples at the
instants that `rectool export FILE...` writes for the same set, with and
without salvage, finds the seams, damage and stretches that `rectool info
--merge` reports, and names the recordings the way rectool takes them."""

import json
import os
import subprocess
import warnings

import numpy as np
import pytest

import rectool
from recording_sets import ALARM, DAMAGED, SECOND, make, save

RECTOOL = os.environ.get("REC2TXT_RECTOOL")
needs_rectool = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")

# Each set's recordings by name; named in this order, which is not the
# timeline's.
SETS = {
    "midnight, a gap, an overlap and equal starts between recordings": {
        "z_day1.rec": [(-2 * SECOND, 100, {}), (-SECOND, 100, ALARM)],
        "a_day2.rec": [(0, 100, ALARM), (SECOND, 100, {})],
        "m_gap.rec": [(3500, 100, {}), (4500, 100, {})],
        "e_equal.rec": [(5000, 50, {})],
        "d_equal.rec": [(5000, 100, {}), (6000, 100, {})],
    },
    "a block cut by the end of its recording, then more": {
        "a.rec": [(0, 100, {}), (SECOND, 100, {})],
        "b.rec": {"blocks": [(2 * SECOND, 100, {}), (3 * SECOND, 100, {})], "cut": 7},
        "c.rec": [(4 * SECOND, 100, {}), (5 * SECOND, 100, {})],
    },
    "damage inside a recording, and bytes after another's blocks": {
        "a.rec": {"blocks": [(0, 100, {}), (SECOND, 100, {})], "tail": bytes(9)},
        "b.rec": [(2 * SECOND, 100, ALARM), (3 * SECOND, 100, DAMAGED), (4 * SECOND, 100, ALARM)],
        "c.rec": [(5 * SECOND, 100, {})],
    },
    "a recording without blocks and one without samples": {
        "empty.rec": [],
        "a.rec": [(0, 100, {}), (SECOND, 0, {}), (SECOND, 100, {})],
        "b.rec": [(2 * SECOND, 100, {})],
    },
}


@pytest.fixture(params=list(SETS), name="recording_set")
def fixture_recording_set(request, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return [p.name for p in make(tmp_path, SETS[request.param])]


def _run(*args):
    return subprocess.run([RECTOOL, *map(str, args)], capture_output=True, text=True, check=False)


def _exported(paths, salvage, start=None, end=None):
    args = ["export", *paths, "--channels", "1,2", "-o", "-"]
    args += ["--salvage"] if salvage else []
    args += ["--start", start] if start else []
    args += ["--end", end] if end else []
    run = _run(*args)
    assert run.returncode in (0, 2), run.stderr
    rows = [line.split(",") for line in run.stdout.splitlines()[1:]]
    times = np.array([row[0].rstrip("Z") for row in rows], dtype="datetime64[ms]")
    data = np.array([[int(v) for v in row[1:]] for row in rows], dtype=np.int16).reshape(-1, 2)
    return times, data


def _joined(segments):
    if not segments:
        return np.empty(0, "datetime64[ms]"), np.empty((0, 2), np.int16)
    return (np.concatenate([s.times for s in segments]),
            np.concatenate([s.data for s in segments]))


@needs_rectool
@pytest.mark.parametrize("salvage", [False, True])
@pytest.mark.parametrize("window", [(None, None), ("00:00:00.5", "2026-12-01T00:00:05.505Z")])
def test_read_gives_the_instants_and_samples_that_export_writes(recording_set, salvage, window):
    times, data = _exported(recording_set, salvage, *window)
    with rectool.open_many(recording_set) as timeline:
        segments = timeline.read(channels=[1, 2], start=window[0], end=window[1],
                                 salvage=salvage)
        blockwise = list(timeline.iter_blocks(channels=[1, 2], start=window[0], end=window[1],
                                              salvage=salvage))
    for mine in (_joined(segments), _joined(blockwise)):
        np.testing.assert_array_equal(mine[0], times)
        np.testing.assert_array_equal(mine[1], data)


@needs_rectool
@pytest.mark.parametrize("format, output", [("mseed", "all.mseed"),
                                            ("sac", "{code}.{segment}.{start}.sac")])
def test_a_timeline_writes_the_bytes_of_rectool_export_of_its_recordings(recording_set, tmp_path,
                                                                         format, output):
    exported = tmp_path / "rectool"
    exported.mkdir()
    here = os.path.join(str(exported), output)
    flag = ["-o", here] if format == "mseed" else ["--output-pattern", here]
    run = _run("export", *recording_set, "--format", format, "--salvage", *flag)
    assert run.returncode in (0, 2), run.stderr
    with rectool.open_many(recording_set, salvage=True) as timeline:
        written = timeline.write(str(tmp_path / output), format, salvage=True)
    assert written
    for path in written:
        name = os.path.basename(path)
        assert (tmp_path / name).read_bytes() == (exported / name).read_bytes(), name


@needs_rectool
def test_salvage_leaves_out_what_export_leaves_out(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    names = [p.name for p in make(tmp_path, SETS["damage inside a recording, and bytes after "
                                                "another's blocks"])]
    (tmp_path / "broken.rec").write_bytes(bytes(100))
    names.insert(1, "broken.rec")
    assert _run("export", *names, "-o", "-").returncode == 1
    times, data = _exported(names, salvage=True)
    with pytest.warns(rectool.RecordingWarning, match="broken.rec"):
        timeline = rectool.open_many(names, salvage=True)
    with timeline:
        mine = _joined(timeline.read(salvage=True))
    np.testing.assert_array_equal(mine[0], times)
    np.testing.assert_array_equal(mine[1], data)


def _iso(value):
    return None if np.isnat(value) else str(value.astype("datetime64[ms]")) + "Z"


@needs_rectool
def test_the_tables_and_stretches_are_those_of_merged_info(recording_set):
    run = _run("info", "--merge", "--json", "--no-samples", *recording_set)
    assert run.returncode in (0, 2), run.stderr
    merged = json.loads(run.stdout)["merged"]
    with rectool.open_many(recording_set) as timeline:
        stretches = timeline.read(salvage=True)
        parts = list(timeline.iter_blocks(salvage=True))
    names = [m.path for m in timeline.recordings]
    assert names == [r["path"] for r in merged["recordings"]]
    assert [m.blocks for m in timeline.recordings] == [r["blocks"] for r in merged["recordings"]]
    assert [m.trailing_bytes for m in timeline.recordings] == [
        r["trailing_bytes"] for r in merged["recordings"]]
    for table, key, samples in ((timeline.gaps, "gaps", "missing_samples"),
                                (timeline.overlaps, "overlaps", "overlapping_samples")):
        assert [(names[s["after_file"]], int(s["after_block"]), names[s["before_file"]],
                 int(s["before_block"]), _iso(s["start"]), int(s["duration_ms"]),
                 int(s[samples])) for s in table] == [
            (s["after_recording"], s["after_block"], s["before_recording"], s["before_block"],
             s["start"], s["duration_ms"], s[samples]) for s in merged[key]]
    assert [(names[d["file"]], int(d["block"]), int(d["offset"]), str(d["reason"]),
             bool(d["cut"]), int(d["skipped_bytes"])) for d in timeline.damage] == [
        (d["recording"], d["block"], d["offset"], d["reason"], d["cut"], d["skipped_bytes"])
        for d in merged["damage"]]
    firsts = {p.stretch: names[p.file] for p in reversed(parts)}
    lasts = {p.stretch: names[p.file] for p in parts}
    assert [(_iso(s.start), _iso(s.end), len(s), firsts[i], lasts[i])
            for i, s in enumerate(stretches)] == [
        (s["start"], s["end"], s["samples"], s["first_recording"], s["last_recording"])
        for s in merged["stretches"]]


def test_recordings_lie_in_the_order_of_their_first_times_with_seams_between_them(tmp_path):
    paths = make(tmp_path, SETS["midnight, a gap, an overlap and equal starts between recordings"])
    with rectool.open_many(paths) as timeline:
        order = [os.path.basename(m.path) for m in timeline.recordings]
        assert order == ["z_day1.rec", "a_day2.rec", "m_gap.rec", "d_equal.rec", "e_equal.rec"]
        assert timeline.header.num_channels == 2 and timeline.path == str(paths[0])
        assert timeline.first_day == np.datetime64("2026-11-30")
        # No gap at midnight, where a_day2 starts one interval after z_day1's last sample.
        assert timeline.gaps[["after_file", "after_block", "before_file", "before_block",
                              "duration_ms"]].tolist() == [(1, 2, 2, 1, 1500)]
        assert timeline.overlaps[["after_file", "before_file", "overlapping_samples"]].tolist() \
            == [(2, 3, 50), (3, 4, 200)]
        assert timeline.blocks[["file", "block"]].tolist() == [
            (0, 1), (0, 2), (1, 1), (1, 2), (2, 1), (2, 2), (3, 1), (3, 2), (4, 1)]
        # The alarm of z_day1's last block goes on into a_day2's first.
        assert timeline.alarms[["channel", "first_file", "first_block", "last_file",
                                "last_block"]].tolist() == [(1, 0, 2, 1, 1)]
        assert [len(s) for s in timeline.read()] == [400, 200, 200, 50]
        assert [(s.file, s.block) for s in timeline.iter_blocks()][:3] == [(0, 1), (0, 2), (1, 1)]
        assert "5 recordings" in repr(timeline)


def test_a_glob_a_directory_and_a_list_name_the_same_timeline(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "day").mkdir()
    make(tmp_path / "day", SETS["a block cut by the end of its recording, then more"])
    (tmp_path / "day" / "notes.txt").write_text("not a recording\n")
    (tmp_path / "nothing").mkdir()
    for named in ("day/*.rec", "day", tmp_path / "day", ["day/c.rec", "day/a.rec", "day/b.rec"],
                  "day/[abc].rec", "**/?.rec"):
        with rectool.open_many(named) as timeline:
            assert [os.path.basename(m.path) for m in timeline.recordings] == [
                "a.rec", "b.rec", "c.rec"], named
    with rectool.open_many(["day/b.rec"]) as one:
        assert len(one.recordings) == 1
    (tmp_path / "day" / "[b].rec").write_bytes((tmp_path / "day" / "b.rec").read_bytes())
    with rectool.open_many(tmp_path / "day" / "[b].rec") as literal:
        assert os.path.basename(literal.path) == "[b].rec"
    for named, text in (("day/*.rek", "no file matches the pattern"),
                        (tmp_path / "nothing", "the directory holds no .rec recording"),
                        ("nothin[g]", "the directory holds no .rec recording")):
        with pytest.raises(FileNotFoundError, match=text):
            rectool.open_many(named)
    with pytest.raises(ValueError, match="no recording is named"):
        rectool.open_many([])


def test_what_cannot_be_on_the_timeline_is_refused_or_left_out(tmp_path):
    good = make(tmp_path, {"a.rec": [(0, 100, {})], "b.rec": [(SECOND, 100, {})]})
    broken = tmp_path / "broken.rec"
    broken.write_bytes(bytes(100))
    with pytest.raises(rectool.RecordingError) as refused:
        rectool.open_many([good[0], broken, good[1]])
    assert refused.value.error == "short_header" and refused.value.filename == str(broken)
    with pytest.warns(rectool.RecordingWarning, match="broken.rec: .*; left out"):
        with rectool.open_many([good[0], broken, good[1]], salvage=True) as timeline:
            assert len(timeline.recordings) == 2 and len(timeline.read()[0]) == 200
    with pytest.raises(rectool.RecordingError, match="cannot be opened"):
        rectool.open_many([good[0], tmp_path / "missing.rec"])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", rectool.RecordingWarning)
        with pytest.raises(ValueError, match="no recording is left"):
            rectool.open_many([broken], salvage=True)
    other = save(tmp_path / "other.rec", [(2 * SECOND, 20, {})], rate=20)
    with pytest.raises(ValueError) as disagrees:
        rectool.open_many([good[0], other], salvage=True)
    assert str(disagrees.value) == (
        f"{other}: 2 channels at 20 per second, where {good[0]} has 2 channels at 100 per "
        "second: the recordings of one timeline must agree")


def test_a_read_stops_at_damage_and_warns_naming_the_recording(tmp_path):
    paths = make(tmp_path, SETS["a block cut by the end of its recording, then more"])
    paths += make(tmp_path, {"d.rec": [(6 * SECOND, 100, DAMAGED), (7 * SECOND, 100, {})]})
    with rectool.open_many(paths) as timeline:
        with pytest.warns(rectool.RecordingWarning) as stopped:
            before = timeline.read()
        with pytest.warns(rectool.RecordingWarning) as salvaged:
            everything = timeline.read(salvage=True)
    assert [str(w.message).split(": ")[0] for w in stopped] == [str(paths[1]), str(paths[3])]
    assert str(stopped[0].message).endswith("the recording ends inside it")
    assert str(stopped[1].message).endswith("the read stops here (salvage=True goes on past it)")
    assert "going on at offset" in str(salvaged[1].message)
    assert [len(s) for s in before] == [300, 200]
    assert [len(s) for s in everything] == [300, 200, 100]


def test_reading_fails_when_a_recording_changed_since_it_was_opened(tmp_path):
    paths = make(tmp_path, {"a.rec": [(0, 100, {})], "b.rec": [(SECOND, 100, {})]})
    with rectool.open_many(paths) as timeline:
        save(paths[1], [(SECOND, 100, {})], channels=3)
        with pytest.raises(rectool.RecordingError) as changed:
            timeline.read()
    assert changed.value.error == "recording_changed" and changed.value.filename == str(paths[1])


def test_a_plot_across_recordings_names_the_first_and_the_last(tmp_path):
    pytest.importorskip("matplotlib")
    paths = make(tmp_path, SETS["midnight, a gap, an overlap and equal starts between recordings"])
    with rectool.open_many(paths) as timeline:
        figure = timeline.plot(channels=[2])
    assert figure._suptitle.get_text() == (
        f"{paths[0]} to {timeline.recordings[-1].path} (5 recordings)")
    (axis,) = [a for a in figure.axes if a.get_label() == "trace 2"]
    assert len(axis.patches) >= 1  # the gap between m_gap and a_day2, shaded
