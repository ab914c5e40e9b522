"""python3 -m rectool plot FILE... -o OUT.png: a plot of a recording, or of
several as one timeline; and python3 -m rectool info, export, view,
archive and stationxml, which run rectool's own command line (the same
code, options, messages and exit statuses as the program; see ``man
rectool``) in this process.

The recordings are named as rectool view names them: paths, @LIST files
of one path a line (@- reads the list from standard input), directories
(their .rec files) and - for standard input (a file redirected to it,
which can be read twice). The whole of them is drawn, past damage, with
every mark of the page of rectool view; --day-plot draws the day plot,
--spectrogram adds each channel's spectrogram; --station-file and the
codes options name the panels by the channels' codes.

The picture goes to exactly the path given, or to standard output for -o
-; it is PNG unless the path's extension names another format that
matplotlib writes (.svg, .pdf, .jpg, ...). The title is drawn as it is
given, by default the recording's path, or the first and last of several,
after the station's name when it is known.

Exit status 0 when the plot was written; 2 when it was written but what it
draws lacks data, as rectool export's status says: a recording damaged or
cut, or left out with --salvage; 1, with one message and nothing written,
when:

- the command line is refused: a --size that is not WIDTHxHEIGHT with a
  width from 1 to 200 inches and a height of 0 (to fit the channels) or
  from 1 to 200, a --dpi outside 10 to 1200, a number of --dpi or
  --channels that is not decimal digits alone (010 is ten; +1, 0x1 and
  1_0 are refused), a picture of pixels of more
  than 32768 a side or 67108864 in all, a --title of more than 1000
  characters, channels or times that the recording does not take,
  --line-minutes other than 15, 30 or 60;
- a list cannot be read, a directory holds no recording, - stands twice,
  or the lists name none;
- a recording cannot be read (RecordingError), recordings disagree in
  their channels or sample rate, or memory for them lacks;
- the output is one of the recordings or the station file, by whatever
  name, link or redirection of standard output it is reached;

and 1 when the picture cannot be written (a full disk: one message; a
reader of standard output that has left: no message).

Descriptors 0 to 2 that are closed at the start are opened on /dev/null
first, so that neither the recording nor the picture takes their numbers.
"""

import argparse
import os
import pathlib
import re
import signal
import stat
import sys
import warnings

from . import __version__, open as open_recording, open_many
from ._errors import RecordingError, RecordingWarning


_PROGRAM = "python3 -m rectool"
_DECIMAL_DIGITS = re.compile("[0-9]+")


class _Parser(argparse.ArgumentParser):
    """Refuses a command line as rectool does: one line of why, then where
    the options of the command are listed."""

    def error(self, message):
        self.exit(1, f"rectool: {message}\nRun '{self.prog} --help' for the options.\n")

    def refuse_unknown(self, extras):
        """The first option of extras that this command does not take, with
        the one it was likely meant to be, as rectool names it."""
        from . import _core  # pylint: disable=import-outside-toplevel

        options = [arg for arg in extras if len(arg) > 1 and arg.startswith("-")]
        if not options:
            self.error(f"unexpected arguments: {' '.join(extras)}")
        option = options[0].split("=", 1)[0]
        names = [name for action in self._actions for name in action.option_strings
                 if name.startswith("--")]
        meant = _core.closest_name(option, names)
        self.error(f"unknown option {option}" + (f"; did you mean {meant}?" if meant else ""))


def _decimal(text):
    """A number in decimal digits and nothing else, as every number option
    reads it: no sign, blank, underscore or base; 010 is ten."""
    if not _DECIMAL_DIGITS.fullmatch(text):
        raise ValueError(f"{text!r} is not a number in decimal digits, such as 10")
    return int(text)


def channel_list(text):
    """'all', or numbers and ranges such as '1,3-5'."""
    if text == "all":
        return None
    channels = []
    try:
        for part in text.split(","):
            low, _, high = part.partition("-")
            first, last = _decimal(low), _decimal(high or low)
            if first > last:
                raise ValueError
            channels.extend(range(first, last + 1))
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not 'all' or a list such as 1,3-5"
        ) from None
    return channels


def parsers():
    """The parser of the command line, and that of its plot command."""
    from . import _core  # pylint: disable=import-outside-toplevel

    p = _Parser(prog=_PROGRAM,
                description="Recordings in Python: plots; info, export, view, archive and "
                            "stationxml as rectool runs them (python3 -m rectool info --help).")
    p.add_argument("--version", action="version", version=f"rectool {__version__}")
    commands = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    # Listed here for the help; main() hands them to rectool before parsing.
    for name, what in (("info", "what recordings hold, as rectool info reports it"),
                       ("export", "channels as text, miniSEED or SAC, as rectool export writes"),
                       ("view", "a self-contained HTML page, as rectool view writes it"),
                       ("archive", "a station archive of miniSEED day files, as rectool "
                                   "archive writes it"),
                       ("stationxml", "the station's StationXML, as rectool stationxml writes")):
        commands.add_parser(name, help=what, add_help=False)
    plot = commands.add_parser(
        "plot",
        help="plot a recording, or several as one timeline",
        description="Plot the channels of recordings, one panel each, on a UTC time axis, "
        "with every mark of the page of rectool view; or their day plot.",
        epilog=_core.TIME_TEXT_HELP,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    plot.add_argument("files", nargs="+", metavar="FILE",
                      help="recordings: paths, @LIST files, directories, - for standard input")
    plot.add_argument("-o", "--output", required=True,
                      help="the picture to write, exactly that path, or - for standard output; "
                           "PNG unless its extension names another format (.svg, .pdf, ...)")
    plot.add_argument("--channels", type=channel_list, default=None,
                      help="channels to plot: all (the default) or a list such as 1,3-5")
    plot.add_argument("--start", metavar="TIME",
                      help="start of the window: samples at or after it")
    plot.add_argument("--end", metavar="TIME", help="end of the window: samples before it")
    plot.add_argument("--salvage", action="store_true",
                      help="with several recordings: leave out, and report, those that cannot "
                           "be read")
    plot.add_argument("--day-plot", action="store_true",
                      help="draw the day plot: lines of 15, 30 or 60 minutes, stacked")
    plot.add_argument("--line-minutes", type=int, choices=(15, 30, 60),
                      help="minutes of a day plot's line (default: from the span)")
    plot.add_argument("--spectrogram", action="store_true",
                      help="draw each channel's spectrogram under it")
    plot.add_argument("--size", default="10x0", metavar="WxH",
                      help="size in inches, each from 1 to 200; a height of 0 fits the channels "
                           "(default 10x0)")
    plot.add_argument("--dpi", default="100",
                      help="dots per inch, from 10 to 1200 in decimal digits (default 100)")
    plot.add_argument("--title", help="the title above the panels, drawn as given, at most 1000 "
                                      "characters (default: the station and the file's path)")
    plot.add_argument("--station-file", help="the station's StationXML or TOML file, which names "
                                             "the panels by the channels' codes")
    for option, what, picks in (("--network", "network", "station"),
                                ("--station", "station", "station"),
                                ("--location", "location", "channels")):
        plot.add_argument(option, help=f"the {what} code, over the station file's; it picks the "
                                       f"{picks} of a StationXML file")
    plot.add_argument("--channel-codes", help="the channels' codes, C1,C2,...; with a station "
                                              "file, which of its channels each is")
    return p, plot


# Far beyond any screen or page, and within what the image writers take; a
# picture of pixels holds at most so many, so that its buffer stays within
# a few hundred megabytes.
_SMALLEST_INCHES = 1
_LARGEST_INCHES = 200
_SMALLEST_DPI = 10
_LARGEST_DPI = 1200
_LONGEST_TITLE = 1000
_LARGEST_SIDE = 32768
_LARGEST_PICTURE = 64 * 2**20
# Formats drawn as lines and text, of no size in pixels.
_VECTOR_FORMATS = {"svg", "svgz", "pdf", "eps", "ps", "pgf"}


def _size(text, channels, args=None):
    try:
        width, height = (float(v) for v in text.lower().split("x"))
    except ValueError:
        raise ValueError(f"--size {text!r} is not WIDTHxHEIGHT in inches") from None
    inches = _SMALLEST_INCHES, _LARGEST_INCHES
    if not (inches[0] <= width <= inches[1] and (height == 0 or inches[0] <= height <= inches[1])):
        raise ValueError(
            f"--size {text!r}: the width must be from {inches[0]} to {inches[1]} inches, and the "
            f"height 0 (to fit the channels) or from {inches[0]} to {inches[1]}")
    if height:
        return width, height
    if args is not None and args.day_plot:
        return width, 1.5 + 4.5 * channels
    return width, 1.2 + (2.6 if args is not None and args.spectrogram else 1.7) * channels


def _check_options(args):
    from . import _core  # pylint: disable=import-outside-toplevel

    for name in ("start", "end"):
        text = getattr(args, name)
        try:
            if text is not None:
                _core.parse_time(text)
        except ValueError as error:
            raise ValueError(f"--{name} {text or repr(text)}: {error}") from None
    try:
        args.dpi = _decimal(args.dpi)
    except ValueError as error:
        raise ValueError(f"--dpi: {error}") from None
    if not _SMALLEST_DPI <= args.dpi <= _LARGEST_DPI:
        raise ValueError(f"--dpi {args.dpi}: not from {_SMALLEST_DPI} to {_LARGEST_DPI}")
    if args.title is not None and len(args.title) > _LONGEST_TITLE:
        raise ValueError(f"--title: longer than {_LONGEST_TITLE} characters")


def _check_pixels(size, dpi, picture_format):
    """A picture of pixels no larger than its writer and memory can take."""
    if picture_format in _VECTOR_FORMATS:
        return
    width, height = (round(inches * dpi) for inches in size)
    if max(width, height) > _LARGEST_SIDE or width * height > _LARGEST_PICTURE:
        raise ValueError(
            f"--size and --dpi {dpi} make {width}x{height} pixels: a picture may have at most "
            f"{_LARGEST_SIDE} a side and {_LARGEST_PICTURE} in all")


def _open_closed_standard_streams():
    """Descriptors 0 to 2 that are closed get the null device, so that the
    recording and the picture never take their numbers."""
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            os.open(os.devnull, os.O_RDWR)
    # The interpreter had no stream for a descriptor closed at its start.
    if sys.stdout is None:
        sys.stdout = open(1, "w", closefd=False)  # pylint: disable=consider-using-with
    if sys.stderr is None:
        sys.stderr = open(2, "w", closefd=False)  # pylint: disable=consider-using-with


def _identity(status):
    return status.st_dev, status.st_ino


def _writes_over(output, recording_path):
    """Whether the output (a path, or - for standard output) is the recording."""
    try:
        recording = _identity(os.stat(recording_path))
        if output == "-":
            written = os.fstat(1)
            return stat.S_ISREG(written.st_mode) and _identity(written) == recording
        return _identity(os.stat(output)) == recording
    except OSError:
        return False


def _list_lines(path):
    """The paths of a list, one a line; blank lines are passed over."""
    try:
        if path == "-":
            text = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as listed:
                text = listed.read()
    except OSError as error:
        where = "the list of recordings on standard input" if path == "-" else \
            f"{path}: the list of recordings"
        raise ValueError(f"{where} cannot be read: {error.strerror}") from None
    lines = [os.fsdecode(line.rstrip(b"\r")) for line in text.split(b"\n")]
    return [line for line in lines if line.strip(" \t")]


def _directory(path):
    """The regular .rec files directly in a directory, by name."""
    try:
        with os.scandir(path) as entries:
            found = sorted((entry.path for entry in entries
                            if entry.name.endswith(".rec") and entry.is_file()), key=os.fsencode)
    except OSError as error:
        raise ValueError(f"{path}: the directory cannot be read: {error.strerror}") from None
    if not found:
        raise ValueError(f"{path}: the directory holds no .rec recording")
    return found


def expand_inputs(operands):
    """The recordings a command line names, as rectool names them: paths,
    @LIST files (@- on standard input), directories, and - for standard
    input at most once. ValueError with rectool's message otherwise."""
    inputs = []
    for operand in operands:
        if len(operand) > 1 and operand.startswith("@"):
            inputs.extend(_list_lines(operand[1:]))
        elif operand != "-" and os.path.isdir(operand):
            inputs.extend(_directory(operand))
        else:
            inputs.append(operand)
    if inputs.count("-") + operands.count("@-") > 1:
        raise ValueError("- (standard input) may stand only once")
    if not inputs:
        raise ValueError("the list names no recording")
    return inputs


def _open_inputs(inputs, args):
    """One recording, or several as one timeline, with the station the
    options name; - is standard input."""
    paths = [pathlib.Path("/dev/stdin") if path == "-" else pathlib.Path(path)
             for path in inputs]
    station = {"station_file": args.station_file, "network": args.network,
               "station": args.station, "location": args.location,
               "channel_codes": args.channel_codes}
    if len(paths) == 1:
        return open_recording(paths[0], **station)
    return open_many(paths, salvage=args.salvage, **station)


def _left_out(recording, inputs):
    """How many recordings named a timeline left out."""
    return len(inputs) - len(getattr(recording, "recordings", inputs))


def _picture_format(output):
    """PNG, unless the output's extension names another format that
    matplotlib writes."""
    from matplotlib.backend_bases import FigureCanvasBase  # pylint: disable=import-outside-toplevel

    extension = os.path.splitext(output)[1][1:].lower() if output != "-" else ""
    return extension if extension in FigureCanvasBase.get_supported_filetypes() else "png"


def _save(figure, output, dpi, picture_format):
    if output == "-":
        with os.fdopen(os.dup(1), "wb") as out:
            figure.savefig(out, dpi=dpi, format=picture_format)
        return
    figure.savefig(output, dpi=dpi, format=picture_format)


def _report(met):
    """Each warning once, as a message of its own."""
    for text in dict.fromkeys(str(warning.message) for warning in met):
        print(f"rectool: {text}", file=sys.stderr)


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
        _check_options(args)
        inputs = expand_inputs(args.files)
        name = "standard output" if args.output == "-" else args.output
        for path in inputs:
            if _writes_over(args.output, "/dev/stdin" if path == "-" else path):
                print(f"rectool: {name}: the output is the recording {path}", file=sys.stderr)
                return 1
        if args.station_file is not None and _writes_over(args.output, args.station_file):
            print(f"rectool: {name}: the output is the station file", file=sys.stderr)
            return 1
        with warnings.catch_warnings(record=True) as noted:
            warnings.simplefilter("always")
            opened = _open_inputs(inputs, args)
        _report(noted)
        with opened as recording:
            count = len(args.channels) if args.channels else recording.header.num_channels
            size = _size(args.size, count, args)
            picture_format = _picture_format(args.output)
            _check_pixels(size, args.dpi, picture_format)
            title = args.title
            if title is None and len(inputs) == 1 and inputs[0] == "-":
                title = "-"
            with warnings.catch_warnings(record=True) as met:
                warnings.simplefilter("always", RecordingWarning)
                figure = recording.plot(args.channels, args.start, args.end,
                                        kind="day" if args.day_plot else "trace",
                                        spectrogram=args.spectrogram,
                                        line_minutes=args.line_minutes, figsize=size, title=title)
            partial = (len(recording.damage) > 0 or recording.trailing_bytes > 0
                       or _left_out(recording, inputs) > 0)
    except RecordingError as error:
        print(f"rectool: {error}", file=sys.stderr)
        return 1
    except (ValueError, TypeError) as error:
        print(f"rectool: {error}", file=sys.stderr)
        return 1
    _report(met)
    try:
        with warnings.catch_warnings(record=True) as met:
            _save(figure, args.output, args.dpi, picture_format)
    except BrokenPipeError:
        return 1  # the reader asked for no more
    except (OSError, ValueError, OverflowError, MemoryError, RuntimeError) as error:
        # The system's reason alone, as rectool gives it.
        reason = error.strerror if isinstance(error, OSError) and error.strerror else error
        print(f"rectool: {args.output}: cannot be written: {reason}", file=sys.stderr)
        return 1
    _report(met)
    if partial:
        named = inputs[0] if len(inputs) == 1 else f"{len(inputs)} recordings"
        print(f"rectool: {named}: damaged, cut or left out; the plot lacks what could not be "
              "read", file=sys.stderr)
        return 2
    return 0


# The commands of rectool itself, which the module runs as the program does.
_RECTOOL_COMMANDS = ("info", "export", "view", "archive", "stationxml")


def run_rectool_command(argv):
    """Runs ``rectool ARGV...`` in this process; its exit status."""
    from . import _core  # pylint: disable=import-outside-toplevel

    if not hasattr(_core, "run_command"):
        print("python3 -m rectool: this build has no rectool commands; plot only",
              file=sys.stderr)
        return 1
    # Its output goes to the descriptors straight; what Python holds goes
    # first. An interrupt ends it as it ends the program.
    sys.stdout.flush()
    sys.stderr.flush()
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    return _core.run_command(["rectool", *argv], name=_PROGRAM)


_COMMANDS = (*_RECTOOL_COMMANDS, "plot")


def _refuse_unknown_command(top, first):
    """An unknown option or command in place of the command is what to
    name, not the command's absence, with the one it was likely meant to be."""
    from . import _core  # pylint: disable=import-outside-toplevel

    if first.startswith("-"):
        if first.split("=", 1)[0] not in ("-h", "--help", "--version"):
            top.refuse_unknown([first])
    elif first not in _COMMANDS:
        meant = _core.closest_name(first, list(_COMMANDS))
        top.error(f"no command {first!r}: the commands are info, export, view and plot"
                  + (f"; did you mean {meant}?" if meant else ""))


def main(argv=None):
    _open_closed_standard_streams()
    argv = sys.argv[1:] if argv is None else list(argv)
    if argv and argv[0] in _RECTOOL_COMMANDS:
        return run_rectool_command(argv)
    top, plot = parsers()
    if argv:
        _refuse_unknown_command(top, argv[0])
    args, extras = top.parse_known_args(argv)
    if extras:
        plot.refuse_unknown(extras)
    return run_plot(args)


if __name__ == "__main__":
    sys.exit(main())
