"""Plots of recordings with matplotlib, which only this module needs.

They draw what the page of ``rectool view`` draws, in its places and
colours: the trace of each channel, its gaps, overlaps and damage, its
alarms along the bottom and its samples at full scale along the top
(32767) and the bottom (-32768) on their exact times, a dashed line at
every midnight, the band of status states under it, the file boundaries
of a timeline, and on request its spectrogram; or the day plot.
"""

import datetime
import os

import numpy as np

from . import _core
from ._times import utc_text

# A window of more samples than this many columns is drawn as the min/max
# envelope of each stretch.
DEFAULT_COLUMNS = 2000

# The page's colours.
COLORS = {
    "gap": "#6f6f6f", "overlap": "#8e44ad", "damage": "#d62728", "alarm": "#ff9f1c",
    "clip": "#e6007e", "midnight": "#777777", "clear": "#dcdcdc", "bit0": "#17becf",
    "bit1": "#bcbd22", "boundary": "#222222",
}
# The traces take none of the marks' colours.
TRACE_COLORS = ("tab:blue", "tab:green", "tab:brown", "tab:cyan", "tab:olive", "navy",
                "darkgreen", "tab:pink")
# Every mark is drawn with an edge this many points wide, which does not
# shrink with the span: the shortest gap of a long window stays in sight,
# as on the page of `rectool view`.
_MARK_WIDTH = 3.0
# The bands of marks along the top and the bottom of a panel, as a share
# of its height, as the page draws them.
_ALARM_BAND = 8 / 180
_CLIP_BAND = 6 / 180
KINDS = ("trace", "day")
_FULL_SCALE = {True: 32767, False: -32768}
_MS_PER_DAY = 86_400_000


def _ms(instant):
    return int(np.datetime64(instant, "ms").astype(np.int64))


def _instant(ms):
    return np.datetime64(int(ms), "ms")


# --- what a walk over the window gathers -----------------------------------------


def _envelope(segment, bin_size):
    """The times of the first sample of each run of bin_size samples of a
    segment, and the least and greatest sample of each channel in it."""
    data = segment.data
    whole = len(data) // bin_size * bin_size
    binned = data[:whole].reshape(-1, bin_size, data.shape[1])
    starts = [segment.times[:whole:bin_size]]
    lows, highs = [binned.min(axis=1)], [binned.max(axis=1)]
    if whole < len(data):
        starts.append(segment.times[whole : whole + 1])
        lows.append(data[whole:].min(axis=0, keepdims=True))
        highs.append(data[whole:].max(axis=0, keepdims=True))
    return np.concatenate(starts), np.concatenate(lows), np.concatenate(highs)


class _Stretch:
    """What is drawn of one continuous stretch: each block's envelope, or
    its samples when nothing is decimated, joined."""

    def __init__(self):
        self.parts = []
        self.end = None

    def add(self, segment, bin_size):
        if bin_size > 1:
            self.parts.append(_envelope(segment, bin_size))
        else:
            self.parts.append((segment.times, segment.data, segment.data))
        self.end = segment.end

    def arrays(self):
        return tuple(np.concatenate(column) for column in zip(*self.parts))


def _runs(mask):
    """The [first, end) indexes of the runs of True in a boolean array."""
    edges = np.flatnonzero(np.diff(np.concatenate(([0], mask.view(np.int8), [0]))))
    return edges[0::2], edges[1::2]


class _FullScale:
    """The runs of samples at full scale of each channel, on their times,
    joined where a run goes on into the next block."""

    def __init__(self, count):
        self.runs = [{True: [], False: []} for _ in range(count)]

    def add(self, segment):
        ms = segment.times.astype(np.int64)
        for column in range(segment.data.shape[1]):
            for high, value in _FULL_SCALE.items():
                firsts, ends = _runs(segment.data[:, column] == value)
                found = self.runs[column][high]
                for first, end in zip(firsts.tolist(), ends.tolist()):
                    start = int(ms[first])
                    stop = int(ms[end - 1]) + round(segment.delta * 1000)
                    if found and found[-1][1] == start:
                        found[-1] = (found[-1][0], stop, found[-1][2] + end - first)
                    else:
                        found.append((start, stop, end - first))


def _spectrogram_shape(ms_per_sample, span_ms):
    """The windows' length for a span, as rectool view takes it: about two
    columns of 1000 over the span, from 64 to 4096 samples."""
    per_column = span_ms // ms_per_sample // 1000
    length = 64
    while length < 4096 and length * 2 <= 2 * per_column:
        length *= 2
    return length


def _row_bins(length, rows=64):
    """The FFT bins of each of the log-spaced rows, [first, end), as rectool
    view takes them: those in the row, or the one nearest its middle."""
    top = length / 2
    edges = [top ** (r / rows) for r in range(rows + 1)]
    bins = []
    for r in range(rows):
        first = int(np.ceil(edges[r] - 1e-9))
        end = length // 2 + 1 if r + 1 == rows else int(np.ceil(edges[r + 1] - 1e-9))
        if end <= first:
            first = min(max(int(round(np.sqrt(edges[r] * edges[r + 1]))), 1), length // 2)
            end = first + 1
        bins.append((first, end))
    return bins


class _Spectra:
    """The power spectral density of windows of each block's samples, in
    counts²/Hz, averaged into columns over the window: Hann windows spread
    evenly over the block, their mean taken out, as rectool view's page
    computes them."""

    def __init__(self, ms_per_sample, lo_ms, hi_ms, count):
        self.ms = ms_per_sample
        self.lo, self.hi = lo_ms, hi_ms
        self.length = _spectrogram_shape(ms_per_sample, hi_ms - lo_ms)
        self.bins = _row_bins(self.length)
        self.columns = int(np.clip((hi_ms - lo_ms) // (self.length * ms_per_sample), 1, 1000))
        self.sums = np.zeros((count, self.columns, len(self.bins)))
        self.windows = np.zeros(self.columns)

    @property
    def low_hz(self):
        return 1000 / self.ms / self.length

    @property
    def high_hz(self):
        return 500 / self.ms

    def add(self, segment):
        rows = len(segment)
        if rows < 16:
            return
        span = min(rows, self.length)
        count = -(-rows // self.length)
        firsts = [0] if count == 1 else [(rows - span) * k // (count - 1) for k in range(count)]
        window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(span) / span)
        scale = 2 / (1000 / self.ms * float(np.sum(window ** 2)))
        start = _ms(segment.start)
        for first in firsts:
            part = segment.data[first : first + span].astype(np.float64)
            part = (part - part.mean(axis=0)) * window[:, None]
            power = np.abs(np.fft.rfft(part, self.length, axis=0)) ** 2 * scale
            power[-1] /= 2  # Nyquist's bin stands once
            rows_power = np.array([power[b0:b1].mean(axis=0) for b0, b1 in self.bins]).T
            center = start + (2 * first + span) * self.ms // 2
            column = (center - self.lo) * self.columns // (self.hi - self.lo)
            if 0 <= column < self.columns:
                self.sums[:, column] += rows_power
                self.windows[column] += 1

    def decibels(self, index):
        """The columns of one channel in dB (NaN where no window lies), and
        the colours' span: the 1st to the 99.9th percentile."""
        with np.errstate(divide="ignore", invalid="ignore"):
            db = 10 * np.log10(self.sums[index] / self.windows[:, None])
        db[self.windows == 0] = np.nan
        finite = db[np.isfinite(db)]
        low, high = (np.floor(np.percentile(finite, 1)), np.ceil(np.percentile(finite, 99.9))) \
            if finite.size else (0.0, 1.0)
        return db, low, max(high, low + 1)


def _extent(recording, channels, start, end, salvage):
    """How many sample instants a window takes, and from its first sample
    to one interval after its last, in ms; from the info blocks alone."""
    # pylint: disable=protected-access
    core, _, start_ms, end_ms = recording._request(channels, start, end)
    starts = recording.blocks["start"].astype(np.int64)
    total, lo, hi = 0, None, None
    for parts in core.plan(start_ms, end_ms, salvage):
        for block, first, count in parts:
            begin = int(starts[block]) + first * recording._ms
            lo = begin if lo is None else min(lo, begin)
            hi = max(hi or begin, begin + count * recording._ms)
            total += count
    return total, lo, hi


class _Counts:
    """How often each value occurs among each channel's samples, for the
    range that holds all but the rarest 0.1 % either way."""

    def __init__(self, count):
        self.counts = np.zeros((count, 65536), np.int64)

    def add(self, segment):
        for column in range(segment.data.shape[1]):
            self.counts[column] += np.bincount(
                segment.data[:, column].astype(np.int64) + 32768, minlength=65536)

    def robust(self, column, tail=0.001):
        """The least value with at most floor(tail * n) samples below it,
        and the greatest with as many above, as rectool view takes them."""
        counts = self.counts[column]
        total = int(counts.sum())
        if total == 0:
            return 0, 0
        outside = int(np.floor(tail * total))
        below = np.cumsum(counts)
        above = np.cumsum(counts[::-1])
        low = int(np.argmax(below > outside)) - 32768
        high = 32767 - int(np.argmax(above > outside))
        return low, high


class _Walk:
    """Everything drawn of a window, gathered block by block, so that
    memory holds what is drawn and not the samples."""

    def __init__(self, recording, channels, start, end, *, columns, spectrogram, salvage):
        # pylint: disable=protected-access,too-many-arguments
        total, self.lo, self.hi = _extent(recording, channels, start, end, salvage)
        self.bin_size = max(1, -(-total // columns)) if columns else 1
        self.channels = recording._request(channels, None, None)[1]
        self.stretches = {}
        self.full_scale = _FullScale(len(self.channels))
        self.counts = _Counts(len(self.channels))
        self.spectra = None
        if spectrogram and self.lo is not None and self.hi - self.lo >= 60_000:
            self.spectra = _Spectra(recording._ms, self.lo, self.hi, len(self.channels))
        for segment in recording.iter_blocks(channels, start, end, salvage=salvage):
            self.stretches.setdefault(segment.stretch, _Stretch()).add(segment, self.bin_size)
            self.full_scale.add(segment)
            self.counts.add(segment)
            if self.spectra:
                self.spectra.add(segment)

    @property
    def enveloped(self):
        return self.bin_size > 1


# --- marks --------------------------------------------------------------------------


def _rgb(color):
    from matplotlib.colors import to_rgb  # pylint: disable=import-outside-toplevel
    return to_rgb(color)


def _within(table, start_field, end_field, lo, hi):
    """Rows of a table whose [start, end) meets [lo, hi), with NaT bounds
    replaced by their other bound, as ms."""
    rows = []
    for row in table:
        start, end = row[start_field], row[end_field]
        start = end if np.isnat(start) else start
        end = start if np.isnat(end) else end
        if np.isnat(start):
            continue
        start, end = _ms(start), _ms(end)
        if end < lo or start > hi:
            continue
        rows.append((max(start, lo), min(end, hi), row))
    return rows


def _span(axis, start, end, color, **kwargs):
    """A span with an edge of _MARK_WIDTH points in its colour, so that it
    is at least that wide whatever its length."""
    return axis.axvspan(_instant(start), _instant(end), facecolor=(*_rgb(color), 0.3),
                        edgecolor=color, linewidth=_MARK_WIDTH, **kwargs)


def _band(axis, start, end, color, low, high):
    """A band along an edge of a panel, from its exact start, solid."""
    return axis.axvspan(_instant(start), _instant(end), ymin=low, ymax=high, facecolor=color,
                        edgecolor=color, linewidth=_MARK_WIDTH / 2, zorder=3)


def _findings(recording, lo, hi):
    """The gaps, overlaps and damage over [lo, hi], as [start, end) in ms."""
    return {
        "gap": [(s, e) for s, e, _ in _within(recording.gaps, "start", "end", lo, hi)],
        "overlap": [(s, e) for s, e, _ in _within(recording.overlaps, "start", "end", lo, hi)],
        "damage": [(s, e) for s, e, _ in _within(recording.damage, "before", "after", lo, hi)],
    }


def _midnights(lo, hi):
    first = -(-lo // _MS_PER_DAY) * _MS_PER_DAY
    return range(first, hi + 1, _MS_PER_DAY)


def _boundaries(recording, lo, hi):
    """Where each recording of a timeline after the first begins."""
    members = getattr(recording, "recordings", ())
    return [_ms(m.first_time) for m in members[1:]
            if m.first_time is not None and lo <= _ms(m.first_time) <= hi]


def _mark_trace(axis, recording, walk, column, channel):
    # pylint: disable=too-many-arguments
    lo, hi = walk.lo, walk.hi
    for kind, spans in _findings(recording, lo, hi).items():
        for start, end in spans:
            _span(axis, start, end, COLORS[kind], zorder=2)
    alarms = recording.alarms[recording.alarms["channel"] == channel]
    for start, end, _ in _within(alarms, "start", "end", lo, hi):
        _band(axis, start, end, COLORS["alarm"], 0.0, _ALARM_BAND)
    for high, (low_edge, high_edge) in ((True, (1 - _CLIP_BAND, 1.0)), (False, (0.0, _CLIP_BAND))):
        for start, end, _ in walk.full_scale.runs[column][high]:
            _band(axis, start, end, COLORS["clip"], low_edge, high_edge)
    for midnight in _midnights(lo, hi):
        axis.axvline(_instant(midnight), color=COLORS["midnight"], linewidth=1, linestyle="--",
                     zorder=1)
    for boundary in _boundaries(recording, lo, hi):
        axis.axvline(_instant(boundary), color=COLORS["boundary"], linewidth=1,
                     linestyle="-.", zorder=2)


def _status_band(axis, recording, lo, hi):
    """The band of status states under a panel: each run on its times."""
    axis.set_yticks([])
    axis.set_ylim(0, 1)
    for state in ("clear", "bit0", "bit1"):
        runs = recording.status_runs[recording.status_runs["state"] == state]
        for start, end, _ in _within(runs, "start", "end", lo, hi):
            axis.axvspan(_instant(start), _instant(end), facecolor=COLORS[state],
                         edgecolor=COLORS[state], linewidth=1)
    for side in ("top", "right", "left", "bottom"):
        axis.spines[side].set_visible(False)


def _legend(axis, timeline):
    """The key to the marks, above the top panel."""
    # pylint: disable=import-outside-toplevel
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    def span(kind):
        return Patch(facecolor=(*_rgb(COLORS[kind]), 0.3), edgecolor=COLORS[kind], label=kind)

    handles = [span("gap"), span("overlap"), span("damage"),
               Patch(facecolor=COLORS["alarm"], edgecolor=COLORS["alarm"], label="alarm"),
               Patch(facecolor=COLORS["clip"], edgecolor=COLORS["clip"], label="full scale"),
               Line2D([], [], color=COLORS["midnight"], linestyle="--", label="midnight")]
    if timeline:
        handles.append(Line2D([], [], color=COLORS["boundary"], linestyle="-.",
                              label="file boundary"))
    handles += [Patch(facecolor=COLORS[s], edgecolor=COLORS[s], label=f"status {s}")
                for s in ("clear", "bit0", "bit1")]
    return axis.legend(handles=handles, loc="lower right", bbox_to_anchor=(1.0, 1.0),
                       ncol=min(len(handles), 5), frameon=False, fontsize="small",
                       borderaxespad=0.2)


def _corner(lo, hi):
    """The span's first and last day, as the corner of the time axis says."""
    first = np.datetime64(int(lo), "ms").astype("datetime64[D]")
    last = np.datetime64(int(hi) - 1, "ms").astype("datetime64[D]")
    return str(first) if first == last else f"{first} to {last}"


def _day_formatter(mdates, locator, lo, hi):
    """Concise tick labels with the date at every midnight, whatever the
    step, and the span's first and last day in the corner (the formatter's
    own corner names the last tick's day)."""

    class DayFormatter(mdates.ConciseDateFormatter):
        def format_ticks(self, values):
            labels = super().format_ticks(values)
            times = [mdates.num2date(v, tz=datetime.timezone.utc) for v in values]
            midnight = datetime.time()
            if any(t.time() != midnight for t in times):  # ticks within days
                labels = [t.strftime("%b-%d") if t.time() == midnight else label
                          for t, label in zip(times, labels)]
            return labels

        def get_offset(self):
            return _corner(lo, hi)

    return DayFormatter(locator, tz="UTC")


def _draw(axis, stretches, column, enveloped, color):
    for stretch in stretches:
        times, lows, highs = stretch.arrays()
        if enveloped:
            # The last column reaches the end of the stretch.
            axis.fill_between(
                np.append(times, stretch.end),
                np.append(lows[:, column], lows[-1, column]),
                np.append(highs[:, column], highs[-1, column]),
                step="post",
                color=color,
                linewidth=0.6,
            )
        else:
            axis.plot(times, lows[:, column], color=color, linewidth=0.8)


def _draw_spectrogram(figure, axis, spectra, index):
    db, low, high = spectra.decibels(index)
    edges = np.linspace(spectra.lo, spectra.hi, spectra.columns + 1).astype("int64")
    times = edges.astype("datetime64[ms]")
    frequencies = spectra.low_hz * (spectra.length / 2) ** (np.arange(len(spectra.bins) + 1)
                                                            / len(spectra.bins))
    image = axis.pcolormesh(times, frequencies, np.ma.masked_invalid(db.T), cmap="viridis",
                            vmin=low, vmax=high, shading="flat")
    axis.set_yscale("log")
    axis.set_ylim(spectra.low_hz, spectra.high_hz)
    axis.set_ylabel("Hz")
    # Beside the panel, in its margin, so that every panel keeps one width.
    bar = figure.colorbar(image, cax=axis.inset_axes([1.005, 0.0, 0.012, 1.0]))
    bar.set_label("dB of counts²/Hz", fontsize="x-small")
    bar.ax.tick_params(labelsize="x-small")
    return image


def _axes_of(figure, count, spectrogram):
    """Each channel's trace panel, the status band under it and its
    spectrogram, on one time axis."""
    per = (1.0, 0.07, 0.55) if spectrogram else (1.0, 0.07)
    grid = figure.add_gridspec(len(per) * count, 1, height_ratios=per * count, hspace=0.05)
    first = figure.add_subplot(grid[0, 0])
    axes = []
    for c in range(count):
        row = [first if c == 0 and k == 0 else
               figure.add_subplot(grid[len(per) * c + k, 0], sharex=first)
               for k in range(len(per))]
        axes.append(row)
    return axes


def _plot_traces(recording, walk, figure, spectrogram):
    # pylint: disable=import-outside-toplevel
    import matplotlib.dates as mdates

    colors = [TRACE_COLORS[i % len(TRACE_COLORS)] for i in range(len(walk.channels))]
    axes = _axes_of(figure, len(walk.channels), spectrogram and walk.spectra is not None)
    stretches = list(walk.stretches.values())
    for column, (row, channel) in enumerate(zip(axes, walk.channels)):
        trace, status = row[0], row[1]
        for axis, what in zip(row, ("trace", "status", "spectrogram")):
            axis.set_label(f"{what} {channel}")
        _draw(trace, stretches, column, walk.enveloped, colors[column])
        trace.set_ylabel(_channel_label(recording.station, channel))
        trace.grid(True, linewidth=0.3, alpha=0.6)
        if walk.lo is not None:
            _mark_trace(trace, recording, walk, column, channel)
            _status_band(status, recording, walk.lo, walk.hi)
        if len(row) > 2:
            _draw_spectrogram(figure, row[2], walk.spectra, column)
        for axis in row if row is not axes[-1] else row[:-1]:
            axis.tick_params(labelbottom=False)
            axis.xaxis.offsetText.set_visible(False)
    _legend(axes[0][0], hasattr(recording, "recordings"))
    bottom = axes[-1][-1]
    if walk.lo is not None:
        bottom.set_xlim(_instant(walk.lo), _instant(walk.hi))
        locator = mdates.AutoDateLocator(tz="UTC")
        bottom.xaxis.set_major_locator(locator)
        bottom.xaxis.set_major_formatter(_day_formatter(mdates, locator, walk.lo, walk.hi))
    else:
        axes[0][0].text(0.5, 0.5, "no samples in the window", ha="center", va="center",
                        transform=axes[0][0].transAxes)
    bottom.set_xlabel("time (UTC)")


# --- the day plot --------------------------------------------------------------------


def line_minutes_for(span_ms):
    """60 for spans over 12 hours, 30 from 6 to 12 hours, 15 below, as
    rectool view takes them."""
    hour = 3_600_000
    if span_ms > 12 * hour:
        return 60
    return 30 if span_ms >= 6 * hour else 15


def _day_scale(walk, column):
    """The channel's center and one line's height in counts: the range of
    0.1 % to 99.9 % of its samples, as the page's robust scale."""
    low, high = walk.counts.robust(column)
    return (low + high) / 2, max(high - low, 1)


def _plot_day(recording, walk, figure, line_minutes):
    line_ms = (line_minutes or line_minutes_for(walk.hi - walk.lo)) * 60_000
    first = walk.lo // line_ms * line_ms
    lines = -(-(walk.hi - first) // line_ms)
    axes = figure.subplots(len(walk.channels), 1, squeeze=False)[:, 0]
    for column, (axis, channel) in enumerate(zip(axes, walk.channels)):
        axis.set_label(f"day {channel}")
        center, counts = _day_scale(walk, column)
        for stretch in walk.stretches.values():
            times, lows, highs = stretch.arrays()
            ms = times.astype(np.int64)
            line = (ms - first) // line_ms
            x = (ms - first - line * line_ms) / 60_000
            for i in np.unique(line):
                on = line == i
                # One line's height a line; cut off one line beyond it.
                top = np.clip((highs[on, column] - center) / counts, -1.5, 1.5) - i
                bottom = np.clip((lows[on, column] - center) / counts, -1.5, 1.5) - i
                axis.fill_between(x[on], bottom, top, step="post",
                                  color=TRACE_COLORS[column % len(TRACE_COLORS)], linewidth=0.5)
        _mark_day(axis, recording, walk, column, first, line_ms, lines)
        axis.set_ylim(-lines + 0.5, 0.5)
        axis.set_xlim(0, line_ms / 60_000)
        axis.set_yticks([-i for i in range(lines)])
        axis.set_yticklabels([_line_label(first + i * line_ms, i == 0) for i in range(lines)],
                             fontsize="x-small")
        name = _channel_label(recording.station, channel)
        axis.set_title(f"{name}: one line's height {counts:g} counts", fontsize="small",
                       loc="left")
        axis.set_xlabel("minutes after the line's time (UTC)")


def _line_label(ms, first):
    text = str(np.datetime64(int(ms), "ms").astype("datetime64[m]")).replace("T", " ")
    return text if first or ms % _MS_PER_DAY == 0 else text[11:]


def _mark_day(axis, recording, walk, column, first, line_ms, lines):
    # pylint: disable=too-many-arguments
    marks = [(kind, s, e, 1.0) for kind, spans in _findings(recording, walk.lo, walk.hi).items()
             if kind != "overlap" for s, e in spans]
    for high in (True, False):
        marks += [("clip", s, e, 0.2) for s, e, _ in walk.full_scale.runs[column][high]]
    for kind, start, end, height in marks:
        for i in range((start - first) // line_ms, min(lines, -(-(end - first) // line_ms))):
            lo = max(start, first + i * line_ms) - first - i * line_ms
            hi = min(end, first + (i + 1) * line_ms) - first - i * line_ms
            color = COLORS[kind]
            axis.add_patch(_rect(lo / 60_000, -i + 0.5 - height, max(hi - lo, 1) / 60_000,
                                 height, color, kind != "clip"))


def _rect(x, y, width, height, color, translucent):
    from matplotlib.patches import Rectangle  # pylint: disable=import-outside-toplevel

    return Rectangle((x, y), width, height, facecolor=(*_rgb(color), 0.3 if translucent else 1.0),
                     edgecolor=color, linewidth=_MARK_WIDTH / 2, zorder=3)


# --- the figures ---------------------------------------------------------------------


def plot(recording, channels=None, start=None, end=None, *, kind="trace", spectrogram=False,
         line_minutes=None, columns=DEFAULT_COLUMNS, figsize=None, title=None, salvage=True):
    """A matplotlib ``Figure`` of a window of a recording or a timeline.

    ``kind="trace"`` (the default): one panel a channel on one UTC time
    axis, the samples of each continuous stretch drawn as their min/max
    envelope in about ``columns`` columns across the window when there are
    more samples than that (the samples are read block by block, so that
    memory holds only what is drawn); gaps grey, overlaps purple and damage
    red, spanning the panel; each channel's alarms as an orange band along
    its bottom, its samples at full scale as magenta bands along its top
    (32767) and bottom (-32768) on their exact times; a dashed line at
    every midnight; the band of status states (clear, bit0, bit1) under it;
    on a timeline, a dash-dotted line where each recording begins. Each
    mark is at least 3 points wide whatever the span; a legend above the
    top panel; the time axis in UTC, dated at midnight, with the span's
    first and last day in its corner. These are the marks, places and
    colours of the page of ``rectool view``. With ``spectrogram=True`` each
    channel has its spectrogram under it, as the page computes it: the
    power spectral density of Hann windows of a length chosen from the
    span, in dB of counts²/Hz on a log axis of frequency from the lowest
    a window tells to Nyquist's, blank where no window lies.

    ``kind="day"``: the day plot, a panel a channel of stacked lines of
    ``line_minutes`` (15, 30 or 60; by default 60 for spans over 12 hours,
    30 from 6 to 12, 15 below) from the UTC multiples of it, each labelled
    with its start; one amplitude scale for all the lines of a channel, on
    which the range of 0.1 % to 99.9 % of its samples spans one line's
    height, a trace reaching at most one line's height into the lines next
    to it, past which it is cut off; gaps, damage and samples at full scale
    on their lines.

    ``channels``, ``start`` and ``end`` are as in
    :meth:`rectool.Recording.read`. By default the whole window is drawn,
    past damage (warning for each, as ``read(salvage=True)`` does), with
    the damage marked; ``salvage=False`` stops at the first damaged block,
    as ``read`` does. ``title`` is the text above the panels, drawn as it is
    given (a ``$`` is a dollar sign, not the start of a formula), by
    default the recording's path with any byte that is no UTF-8 drawn as
    U+FFFD, after its station's name when it is known; each channel is
    named by its codes then. ``kind`` other than those, or ``line_minutes`` other than
    those, raise ValueError. The figure belongs to no pyplot window: save
    it with ``savefig`` (``"Agg"`` needs no display) or show it in a
    notebook. Its axes are labelled ``"trace N"``, ``"status N"`` and
    ``"spectrogram N"`` for channel N, or ``"day N"``.
    """
    # pylint: disable=import-outside-toplevel,too-many-arguments
    from matplotlib.figure import Figure

    if kind not in KINDS:
        raise ValueError(f"kind {kind!r} is not one of {', '.join(KINDS)}")
    if line_minutes not in (None, 15, 30, 60):
        raise ValueError(f"line_minutes {line_minutes!r} is not one of 15, 30, 60")
    walk = _Walk(recording, channels, start, end, columns=columns,
                 spectrogram=spectrogram and kind == "trace", salvage=salvage)
    count = len(walk.channels)
    default = (10, 1.2 + (2.6 if spectrogram else 1.7) * count) if kind == "trace" \
        else (10, 1.5 + 4.5 * count)
    figure = Figure(figsize=figsize or default, layout="constrained")
    if kind == "day" and walk.lo is not None:
        _plot_day(recording, walk, figure, line_minutes)
    else:
        _plot_traces(recording, walk, figure, spectrogram)
    if title is None:
        # The path's bytes that are no UTF-8 become U+FFFD, which a font can draw.
        title = os.fsencode(recording.path).decode("utf-8", "replace")
        if recording.station is not None:
            title = f"{recording.station.name}, {title}"
    figure.suptitle(title, parse_math=False)
    return figure


def _channel_label(station, channel):
    """A panel's label: the channel's one name, by its codes when its
    station is known."""
    return _core.channel_name(channel) if station is None else station.channel(channel).name


def plot_segment(segment, *, figsize=None, title=None):
    """A matplotlib ``Figure`` of one :class:`rectool.Segment`: a panel a
    channel on a UTC time axis, its samples, or their min/max envelope in
    about 2000 columns when there are more."""
    # pylint: disable=import-outside-toplevel
    import matplotlib.dates as mdates
    from matplotlib.figure import Figure

    bin_size = max(1, -(-len(segment) // DEFAULT_COLUMNS))
    figure = Figure(figsize=figsize or (10, 1.2 + 1.7 * len(segment.channels)),
                    layout="constrained")
    axes = figure.subplots(len(segment.channels), 1, sharex=True, squeeze=False)[:, 0]
    stretch = _Stretch()
    stretch.add(segment, bin_size)
    for column, (axis, channel) in enumerate(zip(axes, segment.channels)):
        _draw(axis, [stretch], column, bin_size > 1, f"C{column % 10}")
        codes = None if segment.codes[column] is None else (
            segment.network, segment.station, segment.location, segment.codes[column])
        label = _core.channel_name(channel, codes)
        axis.set_ylabel(label if segment.units[column] == "counts"
                        else f"{label} ({segment.units[column]})")
        axis.grid(True, linewidth=0.3, alpha=0.6)
    axes[-1].set_xlim(segment.start, segment.end)
    locator = mdates.AutoDateLocator(tz="UTC")
    axes[-1].xaxis.set_major_locator(locator)
    axes[-1].xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator, tz="UTC"))
    axes[-1].set_xlabel("time (UTC)")
    default = f"{utc_text(segment.start)} to {utc_text(segment.end)}"
    if segment.network is not None:
        default = f"{segment.network}.{segment.station}, {default}"
    figure.suptitle(title if title is not None else default)
    return figure
