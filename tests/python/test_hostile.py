"""The recordings crafted after the faults found by attack, through the
module and its command line: each opens, finds what rectool info finds,
reads with and without salvage, plots, and is left as it was. A header
whose flag array would take 128 MiB costs no memory beyond what the file
holds, and under a limit on the address space it fails as out_of_memory,
never as a crash."""

import io
import json
import os
import resource
import subprocess
import sys
import warnings

import pytest

import rectool


@pytest.fixture(scope="session")
def hostile(tmp_path_factory):
    generator = os.environ.get("REC2TXT_HOSTILE_GENERATOR")
    if not generator:
        pytest.skip("REC2TXT_HOSTILE_GENERATOR names no generator of the hostile recordings")
    directory = tmp_path_factory.mktemp("hostile")
    subprocess.run([generator, str(directory)], check=True)
    recordings = sorted(directory.glob("*.rec"))
    assert len(recordings) > 5
    return recordings


def rectool_info(path):
    program = os.environ.get("REC2TXT_RECTOOL")
    if not program:
        return None
    done = subprocess.run([program, "info", "--json", str(path)], capture_output=True, check=False)
    return json.loads(done.stdout)["recordings"][0]


def test_each_opens_reads_and_plots_and_is_left_as_it_was(hostile):
    for path in hostile:
        before = path.read_bytes()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", rectool.RecordingWarning)
            with rectool.open(path) as recording:
                info = rectool_info(path)
                if info is not None:
                    found = (len(recording.blocks), len(recording.gaps), len(recording.overlaps),
                             len(recording.damage), recording.trailing_bytes)
                    assert found == (info["blocks"]["found"], len(info["gaps"]),
                                     len(info["overlaps"]), len(info["damage"]),
                                     info["trailing_bytes"]), path.name
                for salvage in (False, True):
                    segments = recording.read(salvage=salvage, threads=3)
                    blocks = list(recording.iter_blocks(salvage=salvage))
                    assert sum(map(len, segments)) == sum(map(len, blocks)), path.name
                recording.read(start="10:00:05", end="11:00")
                try:
                    import matplotlib  # pylint: disable=import-outside-toplevel
                except ImportError:
                    continue
                matplotlib.use("Agg")
                recording.plot(salvage=True).savefig(io.BytesIO(), format="png", dpi=30)
        assert path.read_bytes() == before, path.name


def test_the_command_line_plots_each_with_its_status(hostile, tmp_path):
    pytest.importorskip("matplotlib")
    for path in hostile:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", rectool.RecordingWarning)
            with rectool.open(path) as recording:
                partial = len(recording.damage) > 0 or recording.trailing_bytes > 0
        out = tmp_path / "plot.png"
        done = subprocess.run([sys.executable, "-m", "rectool", "plot", str(path), "-o", str(out),
                               "--salvage", "--dpi", "30"],
                              capture_output=True, text=True, check=False)
        assert done.returncode == (2 if partial else 0), (path.name, done.stderr)
        assert all(line.startswith("rectool: ") for line in done.stderr.splitlines()), done.stderr
        assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


READ_ALL = """
import sys, warnings
import rectool
warnings.simplefilter("ignore")
try:
    with rectool.open(sys.argv[1]) as recording:
        recording.read(salvage=True)
    print("read")
except rectool.RecordingError as error:
    # A lack of memory is a MemoryError too, and only it.
    memory = error.error == "out_of_memory"
    print(error.error if isinstance(error, MemoryError) == memory else "not so")
"""


def peak_rss_kb(path):
    """The peak resident set in KiB of a process that opens and reads the recording."""
    pid = os.fork()
    if pid == 0:  # pragma: no cover - the child
        try:
            os.execv(sys.executable, [sys.executable, "-c", READ_ALL, str(path)])
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    return usage.ru_maxrss


def test_a_huge_flag_array_costs_no_memory_beyond_the_file(hostile):
    by_name = {p.stem: p for p in hostile}
    ordinary = peak_rss_kb(by_name["empty-first-block"])
    for name in ("huge-flags-no-check-id", "huge-flags-false-candidates", "huge-flags-cut-block"):
        # Far below the 128 MiB the flag array would take if it were touched.
        assert peak_rss_kb(by_name[name]) <= ordinary + 8192, name


@pytest.mark.parametrize("limit_mb", [150, 270, 600])
def test_a_limit_on_the_address_space_gives_out_of_memory(hostile, limit_mb):
    by_name = {p.stem: p for p in hostile}
    limit = limit_mb << 20

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    for name in ("huge-flags-no-check-id", "huge-flags-cut-block"):
        done = subprocess.run([sys.executable, "-c", READ_ALL, str(by_name[name])],
                              capture_output=True, text=True, preexec_fn=limited, check=False)
        assert done.returncode == 0, done.stderr
        assert done.stdout in ("read\n", "out_of_memory\n"), done.stdout
        assert "Traceback" not in done.stderr
