"""The module agrees with rectool on every recording: it reads the samples
at the instants that `rectool export` writes, with and without salvage,
whole and in windows, and finds the gaps, overlaps, damage, runs, first day
and trailing bytes that `rectool info` reports."""

import json
import os
import subprocess

import numpy as np
import pytest

import rectool
from conftest import DAY
from recording_writer import Writer, ramp

RECTOOL = os.environ.get("REC2TXT_RECTOOL")
pytestmark = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")

SECOND = 1000


def _tick_date(ms):
    return ms % 86_400_000, ms // 1000


def _write(tmp_path, name, blocks, cut=0, tail=b""):
    """blocks: (ms after 2026-12-01 00:00 UTC, samples per channel, options)."""
    writer = Writer(sample_rate=100, channels=2)
    for at, rows, options in blocks:
        tick, date = _tick_date(DAY * 1000 + at)
        writer.block(tick, ramp(rows, 2, base=at // 10), date=date, **options)
    writer.bytes(tail)
    path = tmp_path / f"{name}.rec"
    data = writer.contents()
    path.write_bytes(data[: len(data) - cut])
    return path


DAMAGED = {"check_id": 0x1234}
ALARM = {"alarms": (1,) + (0,) * 7, "status": 1}

RECORDINGS = {
    "midnight, gap, overlap and damage": dict(blocks=[
        (-2 * SECOND, 100, {}), (-SECOND, 100, ALARM), (0, 100, ALARM), (1500, 100, {}),
        (2000, 100, {}), (3000, 100, DAMAGED), (4000, 100, {}), (5000, 100, {})]),
    "a block without samples between two": dict(blocks=[
        (0, 100, {}), (1000, 0, {}), (1000, 100, {}), (3000, 100, {})]),
    "the first day of a block without samples": dict(blocks=[
        (-60 * SECOND, 0, {}), (60 * SECOND, 100, {})]),
    "resync after a block without samples": dict(blocks=[
        (0, 100, {}), (5000, 0, {}), (6000, 100, DAMAGED), (3000, 100, {}), (6000, 100, {})]),
    "runs across damage": dict(blocks=[
        (0, 100, ALARM), (1000, 100, ALARM), (2000, 100, DAMAGED), (3000, 100, ALARM)]),
    "a cut last block": dict(blocks=[(0, 100, {}), (1000, 100, {})], cut=7),
    "bytes after the last block": dict(blocks=[(0, 100, {})], tail=bytes(9)),
}


@pytest.fixture(params=list(RECORDINGS), name="recording_path")
def fixture_recording_path(request, tmp_path):
    return _write(tmp_path, "r", **RECORDINGS[request.param])


def _run(*args):
    return subprocess.run([RECTOOL, *map(str, args)], capture_output=True, text=True, check=False)


def _exported_times(path, salvage, start=None, end=None):
    args = ["export", path, "--channels", "1,2", "-o", "-"]
    args += ["--salvage"] if salvage else []
    args += ["--start", start] if start else []
    args += ["--end", end] if end else []
    run = _run(*args)
    assert run.returncode in (0, 2), run.stderr
    rows = [line.split(",") for line in run.stdout.splitlines()[1:]]
    times = np.array([row[0].rstrip("Z") for row in rows], dtype="datetime64[ms]")
    data = np.array([[int(v) for v in row[1:]] for row in rows], dtype=np.int16).reshape(-1, 2)
    return times, data


def _iso(value):
    return None if np.isnat(value) else str(value.astype("datetime64[ms]")) + "Z"


def _ms(value):
    return None if np.isnat(value) else int(value.astype("timedelta64[ms]").astype(np.int64))


@pytest.mark.parametrize("salvage", [False, True])
@pytest.mark.parametrize("window", [(None, None), ("2026-11-30T23:59:59.5Z", "00:00:04.05")])
def test_read_gives_the_instants_and_samples_that_export_writes(recording_path, salvage, window):
    times, data = _exported_times(recording_path, salvage, *window)
    with rectool.open(recording_path) as recording:
        segments = recording.read(channels=[1, 2], start=window[0], end=window[1],
                                  salvage=salvage)
    read_times = np.concatenate([s.times for s in segments]) if segments else times[:0]
    np.testing.assert_array_equal(read_times, times)
    if segments:
        np.testing.assert_array_equal(np.concatenate([s.data for s in segments]), data)


def test_the_tables_are_those_of_rectool_info(recording_path):
    run = _run("info", "--json", recording_path)
    assert run.returncode in (0, 2), run.stderr
    (info,) = json.loads(run.stdout)["recordings"]
    with rectool.open(recording_path) as recording:
        mine = recording
    assert [(g["after_block"], g["before_block"], g["start"], g["duration_ms"],
             g["missing_samples"]) for g in info["gaps"]] == [
        (int(g["after_block"]), int(g["before_block"]), _iso(g["start"]), int(g["duration_ms"]),
         int(g["missing_samples"])) for g in mine.gaps]
    assert [(o["after_block"], o["before_block"], o["start"], o["duration_ms"],
             o["overlapping_samples"]) for o in info["overlaps"]] == [
        (int(o["after_block"]), int(o["before_block"]), _iso(o["start"]), int(o["duration_ms"]),
         int(o["overlapping_samples"])) for o in mine.overlaps]
    assert [(d["block"], d["offset"], d["reason"], d["message"], d["cut"], d["resumed_at"],
             d["skipped_bytes"], d["skipped_ms"]) for d in info["damage"]] == [
        (int(d["block"]), int(d["offset"]), str(d["reason"]), str(d["message"]), bool(d["cut"]),
         None if d["resumed_at"] < 0 else int(d["resumed_at"]), int(d["skipped_bytes"]),
         _ms(d["skipped_ms"])) for d in mine.damage]
    assert [(a["channel"], a["first_block"], a["last_block"], a["start"], a["end"])
            for a in info["alarms"]] == [
        (int(a["channel"]), int(a["first_block"]), int(a["last_block"]), _iso(a["start"]),
         _iso(a["end"])) for a in mine.alarms]
    assert [(s["state"], s["first_block"], s["last_block"], s["start"], s["end"])
            for s in info["status_runs"]] == [
        (str(s["state"]), int(s["first_block"]), int(s["last_block"]), _iso(s["start"]),
         _iso(s["end"])) for s in mine.status_runs]
    assert info["trailing_bytes"] == mine.trailing_bytes
    assert info["first_day"] == (str(mine.first_day) if mine.first_day is not None else None)
    assert info["blocks"]["found"] == len(mine.blocks)
