"""python3 -m rectool info, export and view against the rectool program:
the same bytes on both streams, the same files and the same status, but
that a refused command line points to the help as it was typed."""

import os
import subprocess
import sys

import pytest

RECTOOL = os.environ.get("REC2TXT_RECTOOL")
pytestmark = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")


def _run(program, args, cwd, stdin=None):
    with open(stdin or os.devnull, "rb") as given:
        return subprocess.run([*program, *args], cwd=cwd, stdin=given, capture_output=True,
                              check=False)


def _files(directory):
    return {name: (directory / name).read_bytes() for name in sorted(os.listdir(directory))}


@pytest.mark.parametrize("args, stdin", [
    (["info", "{rec}"], None),
    (["info", "--json", "--blocks", "{rec}", "{rec}"], None),
    (["info", "--merge", "--no-samples", "{rec}"], None),
    (["info", "-"], "{rec}"),
    (["export", "{rec}", "--channels", "3,1", "--start", "23:59:59", "--time", "epoch"], None),
    (["export", "{rec}", "--salvage", "--gaps", "split", "-o", "out.csv"], None),
    (["export", "{rec}", "--format", "txt", "--channels", "2", "-o", "two.txt"], None),
    (["export", "{rec}", "--format", "sac", "--salvage"], None),
    (["export", "{rec}", "--format", "xlsx"], None),
    (["export", "{rec}", "--fromat", "tsv"], None),
    (["export", "{rec}", "-o", "{rec}"], None),
    (["export", "{rec}", "--threads", "0x2"], None),
    (["info", "--merge", "@/dev/null"], None),
    (["view", "{rec}", "-o", "page.html"], None),
    (["info", "--help"], None),
    (["export"], None),
])
def test_a_command_gives_what_rectool_gives(timeline, tmp_path, args, stdin):
    results = []
    for name, program in (("rectool", [RECTOOL]), ("module", [sys.executable, "-m", "rectool"])):
        where = tmp_path / name
        where.mkdir()
        filled = [a.format(rec=timeline.path) for a in args]
        run = _run(program, filled, where, stdin and stdin.format(rec=timeline.path))
        results.append((run.returncode, run.stdout, run.stderr, _files(where)))
    pointer = b"\nRun 'python3 -m rectool "
    assert (pointer in results[1][2]) == (results[0][0] == 1 and b"\nRun '" in results[0][2])
    results[1] = (*results[1][:2], results[1][2].replace(pointer, b"\nRun 'rectool "),
                  results[1][3])
    assert results[0] == results[1]
    assert results[0][0] in (0, 1, 2)


def test_a_closed_reader_ends_the_command_quietly_with_status_1(timeline):
    module = subprocess.Popen(  # pylint: disable=consider-using-with
        [sys.executable, "-m", "rectool", "export", str(timeline.path), "--salvage"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    module.stdout.close()
    _, err = module.communicate()
    assert module.returncode == 1
    assert b"Traceback" not in err and b"Broken pipe" not in err
