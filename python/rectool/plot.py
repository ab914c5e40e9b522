"""Plots of recordings with matplotlib, which only this module needs."""

import os

import numpy as np

from . import _core
from ._times import utc_text

# A window of more samples than this many columns is drawn as the min/max
# envelope of each stretch.
DEFAULT_COLUMNS = 2000

_GAP_COLOR = "0.55"
_DAMAGE_COLOR = "tab:red"
_ALARM_COLOR = "tab:orange"
_OVERLAP_COLOR = "tab:purple"
# The traces take none of the marks' colours.
TRACE_COLORS = ("tab:blue", "tab:green", "tab:brown", "tab:cyan", "tab:olive", "navy",
                "darkgreen", "tab:pink")
# Every mark is drawn with an edge this many points wide, which does not
# shrink with the span: the shortest gap of a long window stays in sight,
# as on the page of `rectool view`.
_MARK_WIDTH = 3.0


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


def _stretches(recording, channels, start, end, columns, salvage):
    """The stretches of a window, block by block, so that memory holds the
    envelopes and not the samples; and whether they are envelopes."""
    total = recording._count(channels, start, end, salvage)  # pylint: disable=protected-access
    bin_size = max(1, -(-total // columns)) if columns else 1
    stretches = {}
    for segment in recording.iter_blocks(channels, start, end, salvage=salvage):
        stretches.setdefault(segment.stretch, _Stretch()).add(segment, bin_size)
    return list(stretches.values()), bin_size > 1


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


def _within(table, start_field, end_field, lo, hi):
    """Rows of a table whose [start, end) meets [lo, hi), with NaT bounds
    replaced by their other bound."""
    rows = []
    for row in table:
        start, end = row[start_field], row[end_field]
        start = end if np.isnat(start) else start
        end = start if np.isnat(end) else end
        if np.isnat(start) or end < lo or start > hi:
            continue
        rows.append((max(start, lo), min(end, hi), row))
    return rows


def _span(axis, start, end, color, **kwargs):
    """A span with an edge of _MARK_WIDTH points in its colour, so that it
    is at least that wide whatever its length."""
    return axis.axvspan(start, end, facecolor=(*_rgb(color), 0.3), edgecolor=color,
                        linewidth=_MARK_WIDTH, **kwargs)


def _rgb(color):
    from matplotlib.colors import to_rgb  # pylint: disable=import-outside-toplevel
    return to_rgb(color)


def _mark_findings(axis, recording, channel, lo, hi):
    for start, end, _ in _within(recording.gaps, "start", "end", lo, hi):
        _span(axis, start, end, _GAP_COLOR, zorder=2)
    for start, _, _ in _within(recording.overlaps, "start", "end", lo, hi):
        axis.axvline(start, color=_OVERLAP_COLOR, linewidth=_MARK_WIDTH, linestyle=":", zorder=2)
    for start, end, _ in _within(recording.damage, "before", "after", lo, hi):
        if start == end:
            axis.axvline(start, color=_DAMAGE_COLOR, linewidth=_MARK_WIDTH, zorder=2)
        else:
            _span(axis, start, end, _DAMAGE_COLOR, hatch="//", zorder=2)
    alarms = recording.alarms[recording.alarms["channel"] == channel]
    for start, end, _ in _within(alarms, "start", "end", lo, hi):
        # A band along the top of the panel, in axis coordinates vertically.
        axis.axvspan(start, end, ymin=0.94, ymax=1.0, facecolor=_ALARM_COLOR,
                     edgecolor=_ALARM_COLOR, linewidth=_MARK_WIDTH, zorder=3)


def _legend(axis):
    """The key to the marks, above the top panel."""
    # pylint: disable=import-outside-toplevel
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    handles = [
        Patch(facecolor=(*_rgb(_GAP_COLOR), 0.3), edgecolor=_GAP_COLOR, label="gap"),
        Line2D([], [], color=_OVERLAP_COLOR, linewidth=_MARK_WIDTH, linestyle=":",
               label="overlap"),
        Patch(facecolor=(*_rgb(_DAMAGE_COLOR), 0.3), edgecolor=_DAMAGE_COLOR, hatch="//",
              label="damage"),
        Patch(facecolor=_ALARM_COLOR, edgecolor=_ALARM_COLOR, label="alarm"),
    ]
    return axis.legend(handles=handles, loc="lower right", bbox_to_anchor=(1.0, 1.0),
                       ncol=len(handles), frameon=False, fontsize="small", borderaxespad=0.2)


def _first_day_formatter(mdates, locator, first):
    """Concise tick labels with the date at every midnight, whatever the
    step, and the window's first day in the corner (the formatter's own
    corner names the last tick's day)."""
    import datetime  # pylint: disable=import-outside-toplevel

    class FirstDayFormatter(mdates.ConciseDateFormatter):
        def format_ticks(self, values):
            labels = super().format_ticks(values)
            times = [mdates.num2date(v, tz=datetime.timezone.utc) for v in values]
            midnight = datetime.time()
            if any(t.time() != midnight for t in times):  # ticks within days
                labels = [t.strftime("%b-%d") if t.time() == midnight else label
                          for t, label in zip(times, labels)]
            return labels

        def get_offset(self):
            return str(np.datetime64(first, "D"))

    return FirstDayFormatter(locator, tz="UTC")


def plot(recording, channels=None, start=None, end=None, *, salvage=False,
         columns=DEFAULT_COLUMNS, figsize=None, title=None):
    """A matplotlib ``Figure`` of a window of a recording.

    One panel a channel, on one UTC time axis: the samples of each
    continuous stretch, drawn as their min/max envelope in about
    ``columns`` columns across the window when there are more samples than
    that (the samples are read block by block, so that memory holds only
    what is drawn); gaps shaded grey, damaged stretches red and hatched, overlaps as
    dotted purple lines, and each channel's alarm blocks as an orange band
    along the top of its panel, each mark at least 3 points wide whatever
    the span, with a legend above the top panel. The time axis is in UTC,
    dated at midnight, with the date of the window's first day in its
    corner. ``channels``, ``start``, ``end`` and
    ``salvage`` are as in :meth:`rectool.Recording.read`: without salvage
    the plot ends at the first damaged block, with a warning. ``title`` is
    the text above the panels, drawn as it is given (a ``$`` is a dollar
    sign, not the start of a formula), by default the recording's path
    with any byte that is no UTF-8 drawn as U+FFFD. The figure
    belongs to no pyplot
    window: save it with ``savefig`` (``"Agg"`` needs no display) or show it
    in a notebook.
    """
    # pylint: disable=import-outside-toplevel
    import matplotlib.dates as mdates
    from matplotlib.figure import Figure

    stretches, enveloped = _stretches(recording, channels, start, end, columns, salvage)
    chosen = recording._request(channels, None, None)[1]  # pylint: disable=protected-access
    if stretches:
        lo = min(s.parts[0][0][0] for s in stretches)
        hi = max(s.end for s in stretches)
    else:
        lo = hi = None
    figure = Figure(figsize=figsize or (10, 1.2 + 1.7 * len(chosen)), layout="constrained")
    axes = figure.subplots(len(chosen), 1, sharex=True, squeeze=False)[:, 0]
    colors = [TRACE_COLORS[i % len(TRACE_COLORS)] for i in range(len(chosen))]
    for column, (axis, channel) in enumerate(zip(axes, chosen)):
        _draw(axis, stretches, column, enveloped, colors[column])
        if lo is not None:
            _mark_findings(axis, recording, channel, lo, hi)
        axis.set_ylabel(_channel_label(recording.station, channel))
        axis.grid(True, linewidth=0.3, alpha=0.6)
    _legend(axes[0])
    if lo is not None:
        axes[-1].set_xlim(lo, hi)
        locator = mdates.AutoDateLocator(tz="UTC")
        axes[-1].xaxis.set_major_locator(locator)
        axes[-1].xaxis.set_major_formatter(_first_day_formatter(mdates, locator, lo))
    else:
        axes[0].text(0.5, 0.5, "no samples in the window", ha="center", va="center",
                     transform=axes[0].transAxes)
    axes[-1].set_xlabel("time (UTC)")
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
