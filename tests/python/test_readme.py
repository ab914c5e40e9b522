"""The README's Python session, run on the demo recording: every answer
it shows is what the package gives."""

import doctest
import os
import pathlib
import re
import subprocess

import pytest

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def sessions():
    return re.findall(r"^```pycon\n(.*?)^```$", README.read_text(), re.S | re.M)


def test_the_readme_session_shows_what_the_package_gives(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    generator = os.environ.get("REC2TXT_DEMO_GENERATOR")
    if not generator:
        pytest.skip("REC2TXT_DEMO_GENERATOR names no demo generator")
    subprocess.run([generator, str(tmp_path / "demo.rec")], check=True)
    monkeypatch.chdir(tmp_path)
    (session,) = sessions()
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", str(README), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
    assert (tmp_path / "demo.png").stat().st_size > 0
