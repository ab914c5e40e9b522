"""The module agrees with rectool: it reads the samples at the instants
that `rectool export` writes, across a midnight, a gap, an overlap and a
damaged block, whole and in windows, and finds the gaps, overlaps and
damage that `rectool info` reports."""

import json
import os
import subprocess

import numpy as np
import pytest

import rectool

RECTOOL = os.environ.get("REC2TXT_RECTOOL")
pytestmark = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")


def exported(path, channels, start=None, end=None):
    """Times (ms) and samples of `rectool export --salvage` as csv."""
    command = [RECTOOL, "export", str(path), "--salvage", "--channels",
               ",".join(map(str, channels)), "-o", "-"]
    if start:
        command += ["--start", start]
    if end:
        command += ["--end", end]
    run = subprocess.run(command, capture_output=True, text=True, check=False)
    assert run.returncode == 2, run.stderr  # written, but passed over damage
    rows = [line.split(",") for line in run.stdout.splitlines()[1:]]
    times = np.array([row[0].rstrip("Z") for row in rows], dtype="datetime64[ms]")
    data = np.array([[int(v) for v in row[1:]] for row in rows], dtype=np.int16)
    return times.astype(np.int64), data.reshape(len(rows), len(channels))


@pytest.mark.parametrize("channels, start, end", [
    ([1, 2, 3], None, None),
    ([3, 1], None, None),
    ([2], "2026-11-30T23:59:59.995Z", "2026-12-01T00:00:01.500Z"),
    ([1, 3], "2026-12-01T00:00:01.750Z", "2026-12-01T00:00:04.500Z"),
])
def test_read_gives_what_export_writes(timeline, channels, start, end):
    times, data = exported(timeline.path, channels, start, end)
    with rectool.open(timeline.path) as recording:
        segments = recording.read(channels=channels, start=start and start.rstrip("Z"),
                                  end=end and end.rstrip("Z"), salvage=True)
    assert len(times) > 0
    np.testing.assert_array_equal(
        np.concatenate([s.times.astype("datetime64[ms]").astype(np.int64) for s in segments]),
        times)
    np.testing.assert_array_equal(np.concatenate([s.data for s in segments]), data)


def test_gaps_overlaps_and_damage_are_those_of_rectool_info(timeline):
    run = subprocess.run([RECTOOL, "info", "--json", str(timeline.path)], capture_output=True,
                         text=True, check=False)
    assert run.returncode == 2, run.stderr  # a damaged block
    (info,) = json.loads(run.stdout)["recordings"]
    with rectool.open(timeline.path) as recording:
        gaps, overlaps, damage = recording.gaps, recording.overlaps, recording.damage

    def iso(value):
        return str(value.astype("datetime64[ms]")) + "Z"

    assert [(g["after_block"], g["before_block"], g["start"], g["duration_ms"],
             g["missing_samples"]) for g in info["gaps"]] == [
        (int(g[0]), int(g[1]), iso(g[2]), int(g[4]), int(g[5])) for g in gaps]
    assert [(o["after_block"], o["before_block"], o["duration_ms"], o["overlapping_samples"])
            for o in info["overlaps"]] == [
        (int(o[0]), int(o[1]), int(o[4]), int(o[5])) for o in overlaps]
    assert [(d["block"], d["offset"], d["reason"], d["resumed_at"], d["skipped_bytes"])
            for d in info["damage"]] == [
        (int(d["block"]), int(d["offset"]), str(d["reason"]), int(d["resumed_at"]),
         int(d["skipped_bytes"])) for d in damage]
