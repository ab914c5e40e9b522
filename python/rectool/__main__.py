"""python3 -m rectool plot FILE -o OUT.png: a plot of a recording.

Exit status 0 when the plot was written; 2 when it was written but the
recording is damaged or cut, so that the plot lacks data; 1 when the
command line is refused, the recording cannot be read or the plot cannot
be written.
"""

import argparse
import sys

from . import __version__, open as open_recording
from ._errors import RecordingError


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(1, f"{self.prog}: error: {message}\n")


def channel_list(text):
    """'all', or numbers and ranges such as '1,3-5'."""
    if text == "all":
        return None
    channels = []
    try:
        for part in text.split(","):
            low, _, high = part.partition("-")
            first, last = int(low), int(high or low)
            if first > last:
                raise ValueError
            channels.extend(range(first, last + 1))
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not 'all' or a list such as 1,3-5"
        ) from None
    return channels


def parser():
    p = _Parser(prog="python3 -m rectool", description="Recordings in Python: plots.")
    p.add_argument("--version", action="version", version=f"rectool {__version__}")
    commands = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    plot = commands.add_parser(
        "plot",
        help="plot a recording",
        description="Plot the channels of a recording, one panel each, on a UTC time axis, "
        "with gaps, damage and alarms marked.",
    )
    plot.add_argument("file", help="the recording")
    plot.add_argument("-o", "--output", required=True,
                      help="the picture to write; its extension sets the format (.png, .svg, .pdf)")
    plot.add_argument("--channels", type=channel_list, default=None,
                      help="channels to plot: all (the default) or a list such as 1,3-5")
    plot.add_argument("--start", help="ISO 8601 UTC date-time, or a time of day on the first day")
    plot.add_argument("--end", help="as --start; samples before it are plotted")
    plot.add_argument("--size", default="10x0", metavar="WxH",
                      help="size in inches; a height of 0 fits the channels (default 10x0)")
    plot.add_argument("--dpi", type=int, default=100, help="dots per inch (default 100)")
    plot.add_argument("--title", help="the title above the panels (default: the file's path)")
    return p


def _size(text, channels):
    try:
        width, height = (float(v) for v in text.lower().split("x"))
    except ValueError:
        raise ValueError(f"--size {text!r} is not WIDTHxHEIGHT in inches") from None
    if width <= 0 or height < 0:
        raise ValueError(f"--size {text!r} needs a positive width")
    return width, height or 1.2 + 1.7 * channels


def run_plot(args):
    # matplotlib would save an empty name as ".png".
    if not args.output:
        print("rectool: --output: an empty name is no picture to write", file=sys.stderr)
        return 1
    try:
        import matplotlib  # pylint: disable=import-outside-toplevel

        matplotlib.use("Agg")
    except ImportError:
        print("rectool: plotting needs matplotlib (Debian package python3-matplotlib)",
              file=sys.stderr)
        return 1
    try:
        with open_recording(args.file) as recording:
            count = len(args.channels) if args.channels else recording.header.num_channels
            figure = recording.plot(args.channels, args.start, args.end,
                                    figsize=_size(args.size, count), title=args.title)
            partial = len(recording.damage) > 0 or recording.trailing_bytes > 0
    except RecordingError as error:
        print(f"rectool: {error}", file=sys.stderr)
        return 1
    except (ValueError, TypeError) as error:
        print(f"rectool: {error}", file=sys.stderr)
        return 1
    try:
        figure.savefig(args.output, dpi=args.dpi)
    except (OSError, ValueError) as error:
        print(f"rectool: cannot write {args.output}: {error}", file=sys.stderr)
        return 1
    if partial:
        print(f"rectool: {args.file}: damaged or cut; the plot lacks what could not be read",
              file=sys.stderr)
        return 2
    return 0


def main(argv=None):
    args = parser().parse_args(argv)
    return run_plot(args)


if __name__ == "__main__":
    sys.exit(main())
