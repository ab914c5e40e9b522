"""Recording.archive and Timeline.archive are rectool archive's own run:
the same day files, byte for byte, and the same report as `rectool archive
--json` prints, as a dict; re-runs add nothing; a station file names the
day files; refusals, a foreign day file and a day file that cannot be
written raise the module's errors."""

import json
import os
import subprocess

import pytest

import rectool
from conftest import DAY
from recording_writer import Writer, ramp
from test_station import TOML, XML, write_recording

RECTOOL = os.environ.get("REC2TXT_RECTOOL")


def _archives():
    """Whether rectool was built with its archive, which needs libmseed."""
    if not RECTOOL:
        return False
    run = subprocess.run([RECTOOL, "archive", "root", "none.rec"], capture_output=True,
                         check=False)
    return b"lacks miniSEED" not in run.stderr


pytestmark = pytest.mark.skipif(not _archives(), reason="rectool was built without its archive")


def _write(path, first_ms, blocks, rows=100):
    """Blocks of rows samples of 2 channels at 100 per second from first_ms,
    ms after 2026-12-01 00:00 UTC, one after another."""
    writer = Writer(sample_rate=100, channels=2)
    for k in range(blocks):
        at = DAY * 1000 + first_ms + k * rows * 10
        writer.block(at % 86_400_000, ramp(rows, 2, base=at // 10 % 5000), date=at // 1000)
    writer.save(path)
    return path


def _files(root):
    return {
        os.path.relpath(os.path.join(folder, name), root): open(os.path.join(folder, name),
                                                                "rb").read()
        for folder, _, names in os.walk(root) for name in names if not name.startswith(".")
    }


def _cli(tmp_path, *args):
    return subprocess.run([RECTOOL, "archive", "--no-progress", "--json", *args], cwd=tmp_path,
                          capture_output=True, check=False)


@pytest.fixture(name="night")
def _night(tmp_path):
    """Two recordings of 2 channels that share a second, across midnight."""
    return (_write(tmp_path / "evening.rec", -3000, 4), _write(tmp_path / "morning.rec", 0, 3))


def test_recording_archive_gives_the_programs_files_and_report(tmp_path, night):
    run = _cli(tmp_path, "--station", "KW03", "A", "evening.rec")
    assert run.returncode == 0, run.stderr
    with rectool.open(night[0]) as recording:
        report = recording.archive(tmp_path / "B", station="KW03")
    assert _files(tmp_path / "B") == _files(tmp_path / "A")
    expected = json.loads(run.stdout)
    for entry in expected["day_files"]:
        entry["path"] = str(tmp_path / "B") + entry["path"][1:]
    assert report == expected
    assert report["totals"]["added"] == 800


def test_timeline_archive_gives_the_programs_files_and_adds_nothing_again(tmp_path, night):
    run = _cli(tmp_path, "--layout", "{year}/{station}.{channel}.{doy}", "A", "evening.rec",
               "morning.rec")
    assert run.returncode == 0, run.stderr
    timeline = rectool.open_many([night[1], night[0]])
    root = str(tmp_path / "B")
    report = timeline.archive(root, layout="{year}/{station}.{channel}.{doy}")
    assert _files(root) == _files(tmp_path / "A")
    assert report["totals"] == json.loads(run.stdout)["totals"]
    assert report["totals"]["present"] == 200
    again = timeline.archive(root, layout="{year}/{station}.{channel}.{doy}")
    assert again["totals"]["added"] == 0 and again["status"] == 0
    assert [f["written"] for f in again["day_files"]] == [False] * 4


def test_a_station_file_names_the_day_files_as_the_program_does(tmp_path):
    write_recording(tmp_path / "a.rec", 0, 3)
    (tmp_path / "kw03.toml").write_text(TOML)
    (tmp_path / "kw03.xml").write_text(XML)
    run = _cli(tmp_path, "--station-file", "kw03.toml", "A", "a.rec")
    assert run.returncode == 0, run.stderr
    with rectool.open(tmp_path / "a.rec", station_file=tmp_path / "kw03.xml") as recording:
        recording.archive(tmp_path / "B")
    with rectool.open(tmp_path / "a.rec") as recording:
        recording.archive(tmp_path / "C", station_file=tmp_path / "kw03.xml")
        with pytest.raises(ValueError, match=r"^channel_codes gives HHN to channel 2, and "):
            recording.archive(tmp_path / "D", station_file=tmp_path / "kw03.xml",
                              channel_codes=["HHZ", "HHN"])
    assert sorted(_files(tmp_path / "A")) == [
        "2026/7A/KW03/HHE.D/7A.KW03.00.HHE.D.2026.335",
        "2026/7A/KW03/HHZ.D/7A.KW03.00.HHZ.D.2026.335"]
    assert _files(tmp_path / "B") == _files(tmp_path / "A") == _files(tmp_path / "C")
    assert not (tmp_path / "D").exists()


def test_refusals_and_failures_raise_the_modules_errors(tmp_path, night):
    with rectool.open(night[0]) as recording:
        with pytest.raises(ValueError, match=r"^--layout \{year\}/\{foo\}: \{foo\} is no "
                                             r"placeholder; the known ones are \{network\}"):
            recording.archive(tmp_path / "A", layout="{year}/{foo}")
        with pytest.raises(ValueError, match="^station \"A/B\": a station code"):
            recording.archive(tmp_path / "A", station="A/B")
        assert not (tmp_path / "A").exists()
        recording.archive(tmp_path / "A", channels=1)
        day = tmp_path / "A/2026/XX/STA/HH1.D/XX.STA..HH1.D.2026.334"
        foreign = tmp_path / "A/2026/XX/STA/HH2.D/XX.STA..HH2.D.2026.334"
        foreign.parent.mkdir(parents=True)
        foreign.write_bytes(day.read_bytes())
        with pytest.raises(ValueError, match="not a day file of this channel"):
            recording.archive(tmp_path / "A")
        assert foreign.read_bytes() == day.read_bytes()
        (tmp_path / "file").write_bytes(b"")
        with pytest.raises(ValueError, match="the archive's root is not a folder"):
            recording.archive(tmp_path / "file")
        (tmp_path / "C").mkdir()
        (tmp_path / "C/2026").write_bytes(b"")
        with pytest.raises(NotADirectoryError):
            recording.archive(tmp_path / "C")
