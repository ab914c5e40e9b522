"""Plots saved with the Agg back end, from Python and from the command line."""

import os
import subprocess
import sys

import numpy as np
import pytest

import rectool
from recording_writer import Writer, ramp

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
from matplotlib import image  # noqa: E402  pylint: disable=wrong-import-position


def picture(path):
    pixels = image.imread(path)
    return pixels[..., :3]


def assert_not_blank(pixels):
    # Far more than a blank page's one or two colours: axes, text and traces.
    colours = np.unique((pixels * 255).astype(np.uint8).reshape(-1, 3), axis=0)
    assert len(colours) > 50
    assert (pixels < 0.5).mean() > 0.01


def test_plot_has_a_panel_a_channel_and_saves_at_its_size(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        figure = recording.plot(channels=[1, 3], figsize=(8, 5))
    assert len(figure.axes) == 2
    assert [a.get_ylabel() for a in figure.axes] == ["channel 1", "channel 3"]
    out = tmp_path / "plot.png"
    figure.savefig(out, dpi=50)
    pixels = picture(out)
    assert pixels.shape[:2] == (250, 400)
    assert_not_blank(pixels)


def test_a_long_stretch_is_drawn_as_its_envelope(tmp_path):
    writer = Writer(sample_rate=100, channels=1)
    for minute in range(10):
        writer.block(36_000_000 + 60_000 * minute, ramp(6000, 1, base=minute, step=7))
    with rectool.open(writer.save(tmp_path / "long.rec")) as recording:
        figure = recording.plot(columns=500)
    (axis,) = figure.axes
    # One filled envelope for the stretch, with a column every 120 samples.
    (envelope,) = axis.collections
    assert len(envelope.get_paths()[0].vertices) < 3000
    assert not axis.lines


def test_gaps_damage_and_alarms_are_marked(timeline):
    with rectool.open(timeline.path) as recording:
        figure = recording.plot(channels=[1, 2])
    first, second = figure.axes
    # The two gaps and the damage are spans on every panel; the alarm only
    # on its channel's.
    assert len(first.patches) == 3
    assert len(second.patches) == 4


def run_module(*args):
    return subprocess.run([sys.executable, "-m", "rectool", *map(str, args)],
                          capture_output=True, text=True, env=os.environ.copy(), check=False)


def test_command_line_plot_writes_the_picture(timeline, tmp_path):
    out = tmp_path / "cli.png"
    done = run_module("plot", timeline.path, "-o", out, "--channels", "1,3", "--size", "6x4",
                      "--dpi", "50")
    # The timeline recording holds a damaged block: written, but partial.
    assert done.returncode == 2, done.stderr
    assert "damaged" in done.stderr
    assert picture(out).shape[:2] == (200, 300)
    assert_not_blank(picture(out))


def test_command_line_plot_of_a_whole_recording_ends_with_0(tmp_path):
    writer = Writer(sample_rate=100, channels=2)
    writer.block(36_000_000, ramp(500, 2))
    out = tmp_path / "clean.png"
    done = run_module("plot", writer.save(tmp_path / "clean.rec"), "-o", out)
    assert (done.returncode, done.stderr) == (0, "")
    assert out.stat().st_size > 0


@pytest.mark.parametrize(
    "args, message",
    [
        (["plot", "{missing}", "-o", "{out}"], "the file cannot be opened"),
        (["plot", "{rec}", "-o", "{out}", "--channels", "7"], "channel 7"),
        (["plot", "{rec}", "-o", "{out}", "--channels", "x"], "--channels"),
        (["plot", "{rec}", "-o", "{out}", "--start", "soon"], "start"),
        (["plot", "{rec}"], "-o/--output"),
        (["plot", "{rec}", "-o", "{nodir}"], "cannot write"),
        (["plot", "{rec}", "--output="], "--output: an empty name"),
        (["plot", "{rec}", "-o", "{out}", "--start="], "start ''"),
        (["plot", "{rec}", "-o", "{out}", "--channels="], "--channels: ''"),
        ([], "command"),
    ],
)
def test_command_line_failures_end_with_1_and_one_message(timeline, tmp_path, args, message):
    names = {"missing": tmp_path / "missing.rec", "out": tmp_path / "x.png",
             "rec": timeline.path, "nodir": tmp_path / "no" / "x.png"}
    done = run_module(*[a.format(**names) for a in args])
    assert done.returncode == 1
    assert message in done.stderr
    assert done.stdout == ""
