"""The README's Python sessions, run on the demo recording and on a week
of hourly recordings: every answer they show is what the package gives."""

import doctest
import os
import pathlib
import re
import subprocess

import pytest

from recording_sets import hourly_week

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def sessions():
    return re.findall(r"^```pycon\n(.*?)^```$", README.read_text(), re.S | re.M)


def session_with(text):
    """The one session that holds text."""
    found = [session for session in sessions() if text in session]
    assert len(found) == 1, text
    return found[0]


def demo_recording(directory):
    generator = os.environ.get("REC2TXT_DEMO_GENERATOR")
    if not generator:
        pytest.skip("REC2TXT_DEMO_GENERATOR names no demo generator")
    subprocess.run([generator, str(directory / "demo.rec")], check=True)


def run_session(session):
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", str(README), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_the_readme_session_shows_what_the_package_gives(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    demo_recording(tmp_path)
    monkeypatch.chdir(tmp_path)
    run_session(session_with('rectool.open("demo.rec")\n'))
    assert (tmp_path / "demo.png").stat().st_size > 0


def test_the_readme_session_on_a_week_of_hourly_files(tmp_path, monkeypatch):
    pytest.importorskip("xarray")
    pytest.importorskip("dask.array")
    hourly_week(tmp_path / "week")
    monkeypatch.chdir(tmp_path)
    run_session(session_with("rectool.open_many("))


def test_the_readme_session_with_a_station_file(tmp_path, monkeypatch):
    demo_recording(tmp_path)
    toml, = re.findall(r"^```toml\n(.*?)^```$", README.read_text(), re.S | re.M)
    (tmp_path / "kw03.toml").write_text(toml)
    monkeypatch.chdir(tmp_path)
    run_session(session_with("station_file="))
