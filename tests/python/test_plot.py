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
import matplotlib.dates  # noqa: E402  pylint: disable=wrong-import-position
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
    assert [a.get_ylabel() for a in figure.axes] == ["ch1", "ch3"]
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
        with pytest.warns(rectool.RecordingWarning):
            figure = recording.plot(channels=[1, 2], salvage=True)
    first, second = figure.axes
    # The gap and the damage are spans on every panel; the alarm only on
    # its channel's.
    assert len(first.patches) == 2
    assert len(second.patches) == 3


def test_a_segment_plots_a_panel_for_each_of_its_channels(timeline, tmp_path):
    (first, *_) = rectool.read(timeline.path, channels=[3, 1], salvage=True)
    figure = first.slice(end="2026-11-30T23:59:59Z").plot(figsize=(6, 4))
    assert [a.get_ylabel() for a in figure.axes] == ["ch3", "ch1"]
    (trace,) = figure.axes[0].lines
    assert len(trace.get_xdata()) == 100
    out = tmp_path / "segment.png"
    figure.savefig(out, dpi=50)
    assert_not_blank(picture(out))


def _across_midnight(tmp_path):
    """8 channels, one sample a second in blocks of a minute, from 22:00 on
    2026-12-01 to 02:00 on the next day: a gap of 5 s at 23:00 and channel 2
    in alarm from 01:00 to 01:10."""
    day = 1_796_083_200  # 2026-12-01, in seconds
    writer = Writer(sample_rate=1, channels=8, first_block_time=day + 22 * 3600)
    seconds = 22 * 3600
    for block in range(240):
        if block == 60:
            seconds += 5
        alarms = (0, 1) + (0,) * 6 if 180 <= block < 190 else (0,) * 8
        writer.block(seconds % 86_400 * 1000, ramp(60, 8, base=block, step=3),
                     date=day + seconds, alarms=alarms)
        seconds += 60
    return writer.save(tmp_path / "midnight.rec")


def test_the_plot_has_a_legend_an_alarm_colour_of_its_own_and_the_first_day(tmp_path):
    from matplotlib.colors import to_rgb  # pylint: disable=import-outside-toplevel

    with rectool.open(_across_midnight(tmp_path)) as recording:
        figure = recording.plot(figsize=(10, 12))
    out = tmp_path / "midnight.png"
    figure.savefig(out, dpi=100)  # draws the tick labels too
    top, bottom = figure.axes[0], figure.axes[-1]
    legend = top.get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["gap", "overlap", "damage", "alarm"]
    # The alarm band's colour is far from every trace's.
    (alarm,) = [p for p in figure.axes[1].patches if p.get_facecolor()[3] == 1.0]
    traces = {to_rgb(c.get_facecolor()[0]) for a in figure.axes for c in a.collections}
    assert len(traces) == 8
    for trace in traces:
        assert np.linalg.norm(np.subtract(alarm.get_facecolor()[:3], trace)) > 0.3, trace
    # The corner names the window's first day, the tick at midnight the next.
    assert bottom.xaxis.get_offset_text().get_text() == "2026-12-01"
    assert "Dec-02" in [t.get_text() for t in bottom.get_xticklabels()]

    # The gap of 5 s in 4 hours, less than a pixel of its own, is a band at
    # least 3 pixels wide in its colour where it lies, on every panel.
    pixels = (picture(out) * 255).round().astype(int)
    height = pixels.shape[0]
    gap_start = np.datetime64("2026-12-01T23:00:00", "ms")
    edge = np.array([round(255 * 0.55)] * 3)
    for axis in figure.axes:
        x, y = axis.transData.transform(
            (matplotlib.dates.date2num(gap_start), np.mean(axis.get_ylim())))
        row = pixels[height - int(round(y)), int(x) - 8: int(x) + 9]
        hits = np.flatnonzero(np.abs(row - edge).max(axis=1) <= 2)
        assert len(hits) >= 3 and hits.max() - hits.min() + 1 == len(hits), hits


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
        (["plot", "{rec}", "-o", "{nodir}"], "cannot be written"),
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
