"""What a newcomer meets when something is refused, as golden transcripts
(tests/python/golden/, rewritten with REC2TXT_UPDATE_GOLDEN=1): the help
and the refusals of python3 -m rectool plot, and the messages of the
module's functions, which name their parameters and say what to do."""

import os
import pathlib
import subprocess
import sys

import pytest

import rectool
from recording_writer import Writer, ramp

GOLDEN = pathlib.Path(__file__).resolve().parent / "golden"
DAY = 1_796_083_200


def _expect_golden(name, text):
    path = GOLDEN / name
    if os.environ.get("REC2TXT_UPDATE_GOLDEN") == "1":
        path.write_text(text, encoding="utf-8")
        return
    assert text == path.read_text(encoding="utf-8"), f"differs from {path}"


@pytest.fixture
def place(tmp_path, monkeypatch):
    """A directory of one recording, a.rec, of 3 channels; the current one."""
    writer = Writer(sample_rate=100, channels=3)
    writer.block(36_000_000, ramp(200, 3), date=DAY + 36_000)
    writer.save(tmp_path / "a.rec")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def _run(args):
    env = dict(os.environ, COLUMNS="100", MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-m", "rectool", *args], capture_output=True,
                          text=True, env=env, check=False)
    return (f"$ python3 -m rectool {' '.join(args)}\n{done.stdout}{done.stderr}"
            f"status {done.returncode}\n\n")


def test_the_plot_command_helps_and_refuses_with_its_own_help(place):
    transcript = "".join(_run(args) for args in (
        ["plot", "--help"],
        ["plot", "--chanels", "1", "a.rec", "-o", "x.png"],
        ["plot", "a.rec", "-o", "x.png", "--stat", "10:00"],
        ["plot", "a.rec", "-o", "x.png", "--hed"],
        ["plot", "a.rec"],
        ["plot", "a.rec", "-o", "x.png", "--start", "1796119200"],
        ["plto", "a.rec"],
        ["--verison"],
        ["export", "--fromat", "csv", "a.rec"],
    ))
    _expect_golden("plot-command-line.txt", transcript)
    assert not (place / "x.png").exists()


def _raised(call):
    """The exception a call raises, as Python prints its last line."""
    try:
        call()
    except Exception as error:  # pylint: disable=broad-except
        return f"{type(error).__name__}: {error}"
    return "no exception"


def test_the_module_names_its_parameters_and_what_to_call(place):
    os.mkdir("station")
    with rectool.open("a.rec") as recording:
        recording.write("a.mseed", "mseed")
        recording.write("{code}.{segment}.sac", "sac", channels=1)
    (place / "a.csv").write_text("time,ch1\n2026-12-01T10:00:00.000Z,7\n", encoding="utf-8")
    (place / "notes.txt").write_text("battery changed at 10:04\n", encoding="utf-8")
    recording = rectool.open("a.rec")
    calls = {
        'rectool.open("station")': lambda: rectool.open("station"),
        'rectool.open("a.mseed")': lambda: rectool.open("a.mseed"),
        'rectool.open("HH1.1.sac")': lambda: rectool.open("HH1.1.sac"),
        'rectool.open("a.csv")': lambda: rectool.open("a.csv"),
        'rectool.open("notes.txt")': lambda: rectool.open("notes.txt"),
        'rectool.open_many(["a.rec", "a.mseed"])': lambda: rectool.open_many(["a.rec", "a.mseed"]),
        'recording.read(channels="1,4")': lambda: recording.read(channels="1,4"),
        'recording.read(channels="1;3")': lambda: recording.read(channels="1;3"),
        'recording.read(start="1796119200")': lambda: recording.read(start="1796119200"),
        'recording.read(start="10:00:61")': lambda: recording.read(start="10:00:61"),
        'recording.write("x.mseed", "mseed", station="ab-1")':
            lambda: recording.write("x.mseed", "mseed", station="ab-1"),
        'recording.write("x.mseed", "mseed", channel_codes="HHZ")':
            lambda: recording.write("x.mseed", "mseed", channel_codes="HHZ"),
        'recording.write("x.sac", "sac")': lambda: recording.write("x.sac", "sac"),
        'recording.write("x.mseed", "mseed", record_length=1000)':
            lambda: recording.write("x.mseed", "mseed", record_length=1000),
    }
    transcript = "".join(f">>> {code}\n{_raised(call)}\n\n" for code, call in calls.items())
    recording.close()
    _expect_golden("module-messages.txt", transcript)
    assert "--" not in transcript
