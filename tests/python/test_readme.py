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


def run_session(session):
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", str(README), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_the_readme_session_shows_what_the_package_gives(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    generator = os.environ.get("REC2TXT_DEMO_GENERATOR")
    if not generator:
        pytest.skip("REC2TXT_DEMO_GENERATOR names no demo generator")
    subprocess.run([generator, str(tmp_path / "demo.rec")], check=True)
    monkeypatch.chdir(tmp_path)
    demo, _ = sessions()
    run_session(demo)
    assert (tmp_path / "demo.png").stat().st_size > 0


def test_the_readme_session_on_a_week_of_hourly_files(tmp_path, monkeypatch):
    pytest.importorskip("xarray")
    pytest.importorskip("dask.array")
    hourly_week(tmp_path / "week")
    monkeypatch.chdir(tmp_path)
    _, week = sessions()
    run_session(week)
