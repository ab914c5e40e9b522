"""Plots saved with the Agg back end, from Python and from the command line:
the marks of the page of rectool view in their places and colours, the
whole recording by default, several recordings with their boundaries, the
spectrogram and the day plot."""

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
from matplotlib.colors import to_rgb  # noqa: E402  pylint: disable=wrong-import-position

DAY = 1_796_083_200  # 2026-12-01, in seconds


def picture(path):
    pixels = image.imread(path)
    return pixels[..., :3]


def assert_not_blank(pixels):
    # Far more than a blank page's one or two colours: axes, text and traces.
    colours = np.unique((pixels * 255).astype(np.uint8).reshape(-1, 3), axis=0)
    assert len(colours) > 50
    assert (pixels < 0.5).mean() > 0.01


def axes_of(figure, what):
    return [a for a in figure.axes if a.get_label().startswith(what + " ")]


def spans(axis, color):
    """The patches of one colour, as (start, end) in matplotlib's days and
    their extent up the panel in its own coordinates."""
    found = []
    for patch in axis.patches:
        if np.allclose(patch.get_facecolor()[:3], to_rgb(color)):
            box = patch.get_path().get_extents(patch.get_patch_transform())
            found.append(((box.x0, box.x1), (box.y0, box.y1), patch))
    return found


def day(ms):
    return matplotlib.dates.date2num(np.datetime64(ms, "ms"))


def test_plot_has_a_panel_a_channel_and_saves_at_its_size(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        figure = recording.plot(channels=[1, 3], figsize=(8, 5))
    traces = axes_of(figure, "trace")
    assert [a.get_ylabel() for a in traces] == ["ch1", "ch3"]
    assert [a.get_label() for a in axes_of(figure, "status")] == ["status 1", "status 3"]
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
    (axis,) = axes_of(figure, "trace")
    # One filled envelope for the stretch, with a column every 120 samples.
    (envelope,) = axis.collections
    assert len(envelope.get_paths()[0].vertices) < 3000
    assert not axis.lines


def test_the_whole_recording_is_drawn_by_default_its_damage_marked(timeline):
    with rectool.open(timeline.path) as recording:
        with pytest.warns(rectool.RecordingWarning, match="passed over"):
            figure = recording.plot(channels=[2])
        with pytest.warns(rectool.RecordingWarning, match="stops here"):
            stopped = recording.plot(channels=[2], salvage=False)
    (axis,) = axes_of(figure, "trace")
    # The blocks after the damaged one, to 6 s after midnight, are drawn.
    assert axis.get_xlim()[1] == pytest.approx(day(DAY * 1000 + 6000))
    assert axes_of(stopped, "trace")[0].get_xlim()[1] == pytest.approx(day(DAY * 1000 + 2500))
    ((_, height, damage),) = spans(axis, "#d62728")
    assert height == pytest.approx((0, 1))
    assert np.allclose(damage.get_edgecolor()[:3], to_rgb("#d62728"))


def _marked(tmp_path):
    """8 channels, one sample a second in blocks of a minute, from 22:00 on
    2026-12-01 to 02:00 on the next day: a gap of 5 s at 23:00, channel 2
    in alarm from 01:00 to 01:10, status bit0 from 00:30 to 00:40, and
    channel 3 at 32767 for three samples from 23:30:07."""
    writer = Writer(sample_rate=1, channels=8, first_block_time=DAY + 22 * 3600)
    seconds = 22 * 3600
    for block in range(240):
        if block == 60:
            seconds += 5
        alarms = (0, 1) + (0,) * 6 if 180 <= block < 190 else (0,) * 8
        samples = ramp(60, 8, base=block, step=3).reshape(60, 8)
        if block == 90:
            samples[7:10, 2] = 32767
        writer.block(seconds % 86_400 * 1000, samples, date=DAY + seconds, alarms=alarms,
                     status=1 if 150 <= block < 160 else 0)
        seconds += 60
    return writer.save(tmp_path / "marked.rec")


def test_the_marks_are_the_pages_in_their_places_and_colours(tmp_path):
    with rectool.open(_marked(tmp_path)) as recording:
        figure = recording.plot(figsize=(10, 16))
    out = tmp_path / "marked.png"
    figure.savefig(out, dpi=100)  # draws the tick labels too
    traces = axes_of(figure, "trace")
    legend = traces[0].get_legend()
    assert [t.get_text() for t in legend.get_texts()] == [
        "gap", "overlap", "damage", "alarm", "full scale", "midnight", "status clear",
        "status bit0", "status bit1"]
    gap_start = day((DAY + 23 * 3600) * 1000)
    for axis in traces:
        ((x, height, patch),) = spans(axis, "#6f6f6f")
        assert x == pytest.approx((gap_start, day((DAY + 23 * 3600 + 5) * 1000)))
        assert height == pytest.approx((0, 1))
        # A dashed line at midnight.
        (midnight,) = [line for line in axis.lines if line.get_linestyle() == "--"]
        assert matplotlib.dates.date2num(midnight.get_xdata()[0]) == pytest.approx(
            day((DAY + 86400) * 1000))
        assert np.allclose(to_rgb(midnight.get_color()), to_rgb("#777777"))
    # The alarm along the bottom of its channel's panel only.
    ((x, height, _),) = spans(traces[1], "#ff9f1c")
    assert x == pytest.approx((day((DAY + 86400 + 3600 + 5) * 1000),
                               day((DAY + 86400 + 4200 + 5) * 1000)))
    assert height == pytest.approx((0, 8 / 180))
    assert not spans(traces[0], "#ff9f1c")
    # The samples at full scale along the top, from the first one's time.
    first = (DAY + 23 * 3600 + 30 * 60 + 5 + 7) * 1000
    ((x, height, _),) = spans(traces[2], "#e6007e")
    assert x == pytest.approx((day(first), day(first + 3000)))
    assert height == pytest.approx((1 - 6 / 180, 1))
    # The status band under every panel: clear, and bit0 for ten minutes.
    for band in axes_of(figure, "status"):
        ((x, _, _),) = spans(band, "#17becf")
        assert x == pytest.approx((day((DAY + 86400 + 1800 + 5) * 1000),
                                   day((DAY + 86400 + 2400 + 5) * 1000)))
        assert len(spans(band, "#dcdcdc")) == 2
    # The corner names the span's first and last day, the tick at midnight the next.
    bottom = traces[-1]
    assert axes_of(figure, "status")[-1].xaxis.get_offset_text().get_text() == \
        "2026-12-01 to 2026-12-02"
    assert "Dec-02" in [t.get_text() for t in axes_of(figure, "status")[-1].get_xticklabels()]
    assert bottom.get_xlim()[0] == pytest.approx(day((DAY + 22 * 3600) * 1000))

    # The gap of 5 s in 4 hours, less than a pixel of its own, is a band at
    # least 3 pixels wide in its colour where it lies, on every panel.
    pixels = (picture(out) * 255).round().astype(int)
    height = pixels.shape[0]
    edge = np.array([0x6f] * 3)
    for axis in traces:
        x, y = axis.transData.transform((gap_start, np.mean(axis.get_ylim())))
        row = pixels[height - int(round(y)), int(x) - 8: int(x) + 9]
        hits = np.flatnonzero(np.abs(row - edge).max(axis=1) <= 2)
        assert len(hits) >= 3 and hits.max() - hits.min() + 1 == len(hits), hits


def test_several_recordings_are_one_plot_with_their_boundaries(tmp_path):
    paths = []
    for hour in range(3):
        writer = Writer(sample_rate=10, channels=2, first_block_time=DAY + hour * 3600)
        for minute in range(60):
            at = hour * 3600 + minute * 60
            writer.block(at * 1000, ramp(600, 2, base=minute), date=DAY + at)
        paths.append(writer.save(tmp_path / f"{hour}.rec"))
    with rectool.open_many(paths) as timeline:
        figure = timeline.plot()
    for axis in axes_of(figure, "trace"):
        boundaries = [matplotlib.dates.date2num(line.get_xdata()[0]) for line in axis.lines
                      if line.get_linestyle() == "-."]
        assert boundaries == pytest.approx([day((DAY + 3600) * 1000), day((DAY + 7200) * 1000)])
    legend = axes_of(figure, "trace")[0].get_legend()
    assert "file boundary" in [t.get_text() for t in legend.get_texts()]


def _sine_with_a_gap(tmp_path):
    """10 minutes at 100 per second of a sine at 12.5 Hz, amplitude 1000,
    but for minutes 4 and 5, missing."""
    writer = Writer(sample_rate=100, channels=1)
    for minute in range(10):
        if minute in (4, 5):
            continue
        t = (minute * 6000 + np.arange(6000)) / 100
        writer.block(36_000_000 + minute * 60_000,
                     np.round(1000 * np.sin(2 * np.pi * 12.5 * t)).astype(np.int16))
    return writer.save(tmp_path / "sine.rec")


def test_the_spectrogram_has_its_axes_and_leaves_its_gap_blank(tmp_path):
    with rectool.open(_sine_with_a_gap(tmp_path)) as recording:
        figure = recording.plot(spectrogram=True)
        assert not axes_of(recording.plot(), "spectrogram")
    (axis,) = axes_of(figure, "spectrogram")
    # Windows of 64 samples: 1.5625 Hz to Nyquist's 50, on a log axis.
    assert axis.get_yscale() == "log"
    assert axis.get_ylim() == pytest.approx((1.5625, 50))
    assert axis.get_ylabel() == "Hz"
    (mesh,) = axis.collections
    assert mesh.colorbar.ax.get_ylabel() == "dB of counts²/Hz"
    values = mesh.get_array().reshape(64, -1)  # rows of frequency, columns of time
    blank = values.mask.all(axis=0)
    columns = values.shape[1]
    # The two missing minutes of ten are blank, and only they.
    assert blank.sum() == pytest.approx(columns / 5, abs=2)
    assert np.flatnonzero(blank).min() >= columns * 4 // 10 - 1
    # 12.5 Hz: the brightest row in every column, at A² N / (3 fs) = 53.29 dB.
    bright = values[:, ~blank].argmax(axis=0)
    assert len(set(bright.tolist())) == 1
    assert np.abs(values[bright[0], ~blank] - 10 * np.log10(1e6 * 64 / 300)).max() < 0.05


def test_the_day_plot_stacks_its_lines_labelled_on_one_scale(tmp_path):
    with rectool.open(_marked(tmp_path)) as recording:
        figure = recording.plot(kind="day", channels=[3])
        hours = recording.plot(kind="day", channels=[3], line_minutes=60)
    (axis,) = axes_of(figure, "day")
    # 4 hours and 5 s: lines of 15 minutes from 22:00.
    labels = [t.get_text() for t in axis.get_yticklabels()]
    assert len(labels) == 17
    assert labels[:2] == ["2026-12-01 22:00", "22:15"]
    assert labels[8] == "2026-12-02 00:00"
    assert "one line's height" in axis.get_title(loc="left")
    (hourly,) = axes_of(hours, "day")
    assert [t.get_text() for t in hourly.get_yticklabels()][-1] == "02:00"
    with pytest.raises(ValueError, match="kind 'helicorder' is not one of trace, day"):
        recording.plot(kind="helicorder")
    with pytest.raises(ValueError, match="line_minutes 20 is not one of 15, 30, 60"):
        recording.plot(kind="day", line_minutes=20)


def test_a_segment_plots_a_panel_for_each_of_its_channels(timeline, tmp_path):
    (first, *_) = rectool.read(timeline.path, channels=[3, 1], salvage=True)
    figure = first.slice(end="2026-11-30T23:59:59Z").plot(figsize=(6, 4))
    assert [a.get_ylabel() for a in figure.axes] == ["ch3", "ch1"]
    (trace,) = figure.axes[0].lines
    assert len(trace.get_xdata()) == 100
    out = tmp_path / "segment.png"
    figure.savefig(out, dpi=50)
    assert_not_blank(picture(out))


def run_module(*args, **options):
    return subprocess.run([sys.executable, "-m", "rectool", *map(str, args)],
                          capture_output=True, text=True, env=os.environ.copy(), check=False,
                          **options)


def test_command_line_plot_writes_the_picture(timeline, tmp_path):
    out = tmp_path / "cli.png"
    done = run_module("plot", timeline.path, "-o", out, "--channels", "1,3", "--size", "6x4",
                      "--dpi", "50")
    # The timeline recording holds a damaged block: written, but partial.
    assert done.returncode == 2, done.stderr
    assert "damaged" in done.stderr
    assert picture(out).shape[:2] == (200, 300)
    assert_not_blank(picture(out))


def test_command_line_plot_takes_the_recordings_as_view_takes_them(tmp_path):
    hours = tmp_path / "hours"
    hours.mkdir()
    for hour in range(3):
        writer = Writer(sample_rate=10, channels=2, first_block_time=DAY + hour * 3600)
        writer.block(hour * 3_600_000, ramp(600, 2), date=DAY + hour * 3600)
        writer.save(hours / f"{hour}.rec")
    (tmp_path / "list").write_text("hours/1.rec\n\nhours/2.rec\n")
    (tmp_path / "broken.rec").write_bytes(b"not a recording")
    for args in (["hours"], ["hours/0.rec", "@list"], ["hours/0.rec", "hours/1.rec", "-"]):
        out = tmp_path / "several.png"
        done = run_module("plot", *args, "-o", out, "--dpi", "30", cwd=tmp_path,
                          stdin=open(hours / "2.rec", "rb"))  # pylint: disable=consider-using-with
        assert (done.returncode, done.stderr) == (0, ""), args
        assert out.stat().st_size > 0
    # A recording that cannot be read ends the plot, or with --salvage is
    # left out, and the plot lacks it.
    done = run_module("plot", "hours", "broken.rec", "-o", "x.png", cwd=tmp_path)
    assert done.returncode == 1 and "broken.rec" in done.stderr
    done = run_module("plot", "hours", "broken.rec", "--salvage", "-o", "x.png", cwd=tmp_path)
    assert done.returncode == 2, done.stderr
    assert "broken.rec" in done.stderr and "left out" in done.stderr
    # Its day plot and spectrogram.
    for option in ("--day-plot", "--spectrogram"):
        done = run_module("plot", "hours", option, "-o", "x.png", "--dpi", "30", cwd=tmp_path)
        assert (done.returncode, done.stderr) == (0, ""), option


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
        (["plot", "{rec}", "-o", "{out}", "--line-minutes", "20"], "--line-minutes"),
        (["plot", "{empty}", "-o", "{out}"], "the directory holds no .rec recording"),
        (["plot", "-", "@-", "-o", "{out}"], "- (standard input) may stand only once"),
        (["plot", "{rec}", "-o", "{rec}"], "the output is the recording"),
        ([], "command"),
    ],
)
def test_command_line_failures_end_with_1_and_one_message(timeline, tmp_path, args, message):
    (tmp_path / "empty").mkdir()
    names = {"missing": tmp_path / "missing.rec", "out": tmp_path / "x.png",
             "rec": timeline.path, "nodir": tmp_path / "no" / "x.png", "empty": tmp_path / "empty"}
    done = run_module(*[a.format(**names) for a in args])
    assert done.returncode == 1
    assert message in done.stderr
    assert done.stdout == ""
    assert not (tmp_path / "x.png").exists()
