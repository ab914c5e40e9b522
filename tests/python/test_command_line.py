"""python3 -m rectool plot as a program: it writes exactly the path it is
given, never the recording, whatever name, link or redirection leads
there; it refuses what it cannot draw with one message and status 1, and
meets closed descriptors, a full disk and a reader that has left as
rectool does."""

import os
import subprocess
import sys

import pytest

from recording_writer import Writer, ramp

pytest.importorskip("matplotlib")

PNG = b"\x89PNG\r\n\x1a\n"
DAY = 1_796_083_200


@pytest.fixture
def recording(tmp_path):
    """Two blocks with a gap between them."""
    writer = Writer(sample_rate=100, channels=2)
    writer.block(36_000_000, ramp(300, 2), date=DAY + 36_000)
    writer.block(36_010_000, ramp(300, 2, base=7), date=DAY + 36_010)
    return writer.save(tmp_path / "a.rec")


@pytest.fixture
def damaged(tmp_path):
    """A good block, then one without its check id: a plot of it is partial."""
    writer = Writer(sample_rate=100, channels=2)
    writer.block(36_000_000, ramp(300, 2), date=DAY + 36_000)
    writer.block(36_010_000, ramp(300, 2), date=DAY + 36_010, check_id=0x1234)
    return writer.save(tmp_path / "damaged.rec")


def plot(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "rectool", "plot", *map(str, args)],
                          capture_output=True, cwd=cwd, check=False)


def shell(command, cwd):
    """A command line for bash, with $PLOT for python3 -m rectool plot."""
    env = dict(os.environ, PLOT=f"{sys.executable} -m rectool plot")
    return subprocess.run(["/bin/bash", "-c", command], capture_output=True, cwd=cwd, env=env,
                          check=False)


@pytest.mark.parametrize("name, picture", [
    ("NAME", PNG),
    ("picture.PNG", PNG),
    ("picture.unknown", PNG),
    ("picture.svg", b"<?xml"),
    ("picture.pdf", b"%PDF"),
])
def test_the_picture_goes_to_exactly_the_path_given(recording, tmp_path, name, picture):
    done = plot(recording, "-o", tmp_path / name, "--dpi", "30")
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / name).read_bytes().startswith(picture)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["a.rec", name])


def test_dash_writes_a_png_to_standard_output(recording):
    done = plot(recording, "-o", "-", "--dpi", "30")
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout.startswith(PNG)


@pytest.mark.parametrize("command, name", [
    ("$PLOT a.rec -o a.rec", "a.rec"),
    ("$PLOT a.rec -o ./a.rec", "./a.rec"),
    ("ln -s a.rec soft.png && $PLOT a.rec -o soft.png", "soft.png"),
    ("ln a.rec hard.png && $PLOT a.rec -o hard.png", "hard.png"),
    ("ln -s a.rec soft.rec && $PLOT soft.rec -o a.rec", "a.rec"),
    ("$PLOT a.rec -o - >> a.rec", "standard output"),
    ("$PLOT a.rec -o - 1<> a.rec", "standard output"),
    ("$PLOT a.rec -o /dev/stdout >> a.rec", "/dev/stdout"),
])
def test_an_output_that_is_the_recording_is_refused(recording, tmp_path, command, name):
    before = recording.read_bytes()
    done = shell(command, tmp_path)
    recording_name = "soft.rec" if "soft.rec" in command else "a.rec"
    assert done.returncode == 1
    assert done.stderr == (f"rectool: {name}: the output is the recording "
                           f"{recording_name}\n").encode()
    assert recording.read_bytes() == before
    # Nothing but the links the command made.
    assert all(os.path.samefile(p, recording) for p in tmp_path.iterdir())


@pytest.mark.parametrize("options, message", [
    (["--size", "abc"], "--size 'abc' is not WIDTHxHEIGHT in inches"),
    (["--size", "10x5x3"], "--size '10x5x3' is not WIDTHxHEIGHT in inches"),
    (["--size", "0.001x0.001"], "--size '0.001x0.001': the width must be from 1 to 200 inches, "
                                "and the height 0 (to fit the channels) or from 1 to 200"),
    (["--size", "nanx3"], "--size 'nanx3': the width must be from 1 to 200 inches, and the "
                          "height 0 (to fit the channels) or from 1 to 200"),
    (["--size", "10x-1"], "--size '10x-1': the width must be from 1 to 200 inches, and the "
                          "height 0 (to fit the channels) or from 1 to 200"),
    (["--size", "200x200", "--dpi", "300"],
     "--size and --dpi 300 make 60000x60000 pixels: a picture may have at most 32768 a side and "
     "67108864 in all"),
    (["--size", "100x100", "--dpi", "100"],
     "--size and --dpi 100 make 10000x10000 pixels: a picture may have at most 32768 a side and "
     "67108864 in all"),
    (["--dpi", "5"], "--dpi 5: not from 10 to 1200"),
    (["--dpi", "0x64"], "--dpi: '0x64' is not a number in decimal digits, such as 10"),
    (["--dpi", "+100"], "--dpi: '+100' is not a number in decimal digits, such as 10"),
    (["--dpi", " 100"], "--dpi: ' 100' is not a number in decimal digits, such as 10"),
    (["--dpi", "1_00"], "--dpi: '1_00' is not a number in decimal digits, such as 10"),
    (["--dpi", "100000"], "--dpi 100000: not from 10 to 1200"),
    (["--title", "x" * 1001], "--title: longer than 1000 characters"),
])
def test_what_cannot_be_drawn_is_refused_with_one_message(recording, tmp_path, options, message):
    out = tmp_path / "x.png"
    done = plot(recording, "-o", out, *options)
    assert done.returncode == 1
    assert done.stderr == f"rectool: {message}\n".encode()
    assert not out.exists()


def test_numbers_are_decimal(recording, tmp_path):
    for name, dpi, channels in (("a.png", "30", "1,2"), ("b.png", "030", "01,0002")):
        done = plot(recording, "-o", tmp_path / name, "--dpi", dpi, "--channels", channels)
        assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "a.png").read_bytes() == (tmp_path / "b.png").read_bytes()
    for channels in ("+1", " 1", "0x1", "1_0"):
        done = plot(recording, "-o", tmp_path / "c.png", "--channels", channels)
        assert done.returncode == 1
        assert done.stderr == (f"rectool: argument --channels: {channels!r} is not 'all' or a "
                               "list such as 1,3-5\nRun 'python3 -m rectool plot --help' for the "
                               "options.\n").encode()
    assert not (tmp_path / "c.png").exists()


def test_a_vector_picture_may_be_as_large_as_its_inches_allow(recording, tmp_path):
    done = plot(recording, "-o", tmp_path / "large.svg", "--size", "200x200", "--dpi", "300")
    assert (done.returncode, done.stderr) == (0, b"")


@pytest.mark.parametrize("name", ["$$.rec", "cost $5 and $6.rec", "caf\udce9.rec", "a\nb.rec"])
def test_a_title_is_drawn_as_given(recording, tmp_path, name):
    path = tmp_path / name
    os.rename(recording, path)
    for out in ("t.png", "t.svg"):
        done = plot(path, "-o", tmp_path / out, "--dpi", "30")
        assert (done.returncode, done.stderr) == (0, b""), (name, out)
    done = plot(path, "-o", tmp_path / "given.png", "--dpi", "30", "--title", "$x^{")
    assert (done.returncode, done.stderr) == (0, b"")


@pytest.mark.parametrize("closed", ["<&- >&- 2>&-", ">&- 2>&-", "2>&-"])
def test_closed_standard_streams_never_reach_the_picture(damaged, tmp_path, closed):
    before = damaged.read_bytes()
    assert shell("$PLOT damaged.rec -o reference.png --dpi 30", tmp_path).returncode == 2
    done = shell(f"$PLOT damaged.rec -o out.png --dpi 30 {closed}", tmp_path)
    assert done.returncode == 2
    assert (tmp_path / "out.png").read_bytes() == (tmp_path / "reference.png").read_bytes()
    assert damaged.read_bytes() == before


def test_a_closed_standard_output_is_the_null_device_not_the_recording(recording, tmp_path):
    before = recording.read_bytes()
    done = shell("$PLOT a.rec -o - --dpi 30 >&-", tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert recording.read_bytes() == before


def test_a_full_disk_gives_one_message(recording):
    done = plot(recording, "-o", "/dev/full")
    assert done.returncode == 1
    assert done.stderr == b"rectool: /dev/full: cannot be written: No space left on device\n"


def test_a_reader_that_has_left_ends_the_run_quietly(recording):
    reader, writer = os.pipe()
    os.close(reader)
    try:
        done = subprocess.run([sys.executable, "-m", "rectool", "plot", str(recording), "-o", "-"],
                              stdout=writer, stderr=subprocess.PIPE, check=False)
    finally:
        os.close(writer)
    assert (done.returncode, done.stderr) == (1, b"")
