"""The README's Python sessions, run on the demo recording and on a week
of hourly recordings: every answer they show is what the package gives;
and its quick start, the first runs of rectool and of the module from the
build tree, shows what they print."""

import doctest
import os
import pathlib
import re
import shlex
import subprocess
import sys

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


# The quick start's commands, as a user types them in the source tree.
_MODULE = "PYTHONPATH=build/release/python /usr/bin/python3 "
_PROGRAM = "build/release/bin/rectool "


def _commands(session):
    """(command line, what it prints) of each "$ " line of a text session."""
    commands = []
    for line in session.splitlines():
        if line.startswith("$ "):
            commands.append((line[2:], ""))
        else:
            commands[-1] = (commands[-1][0], commands[-1][1] + line + "\n")
    return commands


def _run(line, cwd):
    """What a command line prints, its messages first, as on a terminal."""
    if line.startswith("ls "):
        names = sorted(p.name for p in cwd.glob(line[3:]))
        return "  ".join(names) + "\n" if names else ""
    if line.startswith(_MODULE):
        args = [sys.executable, *shlex.split(line[len(_MODULE):])]
    else:
        assert line.startswith(_PROGRAM), line
        args = [os.environ["REC2TXT_RECTOOL"], *shlex.split(line[len(_PROGRAM):])]
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, check=False)
    assert done.returncode == 0, (line, done.stderr)
    return done.stderr + done.stdout


def test_the_quick_start_shows_what_rectool_and_the_module_print(tmp_path):
    pytest.importorskip("matplotlib")
    generator = os.environ.get("REC2TXT_DEMO_GENERATOR")
    if not generator or not os.environ.get("REC2TXT_RECTOOL"):
        pytest.skip("the demo generator or rectool was not built")
    sessions = [s for s in re.findall(r"^```text\n(.*?)^```$", README.read_text(), re.S | re.M)
                if "\n$ " + _MODULE in "\n" + s]
    assert sessions, "the README shows no quick start of the module"
    for session in sessions:
        subprocess.run([generator, str(tmp_path / "demo.rec")], check=True)
        for line, output in _commands(session):
            assert _run(line, tmp_path) == output, line
