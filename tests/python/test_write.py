"""Recording.write and Segment.write: miniSEED read back by the field's own
converter mseed2sac, SAC read by NumPy from its header and samples and
through sac2mseed, the bytes of `rectool export`, damage, windows, and the
refusals, with rectool's messages."""

import errno
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import rectool
from conftest import expected_window

MSEED2SAC = shutil.which("mseed2sac")
SAC2MSEED = shutil.which("sac2mseed")
RECTOOL = os.environ.get("REC2TXT_RECTOOL")
needs_mseed2sac = pytest.mark.skipif(not MSEED2SAC, reason="mseed2sac is not installed")
needs_rectool = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")

CODES = {"network": "Z9", "station": "AB123", "location": "10"}
UNDEFINED = -12345


def read_sac(path):
    """A binary SAC file of header version 6, little-endian, as the format
    lays it out: 70 floats, 40 integers, 192 bytes of text, the samples."""
    raw = path.read_bytes()
    floats = np.frombuffer(raw, "<f4", 70, 0)
    ints = np.frombuffer(raw, "<i4", 40, 280)
    text = raw[440:632].decode("ascii")

    def field(at):
        return text[at:at + 8].rstrip()

    year, day, hour, minute, second, milli = (int(v) for v in ints[:6])
    start = (np.datetime64(f"{year}-01-01T00:00:00", "ms") + np.timedelta64(day - 1, "D")
             + np.timedelta64(((hour * 60 + minute) * 60 + second) * 1000 + milli, "ms"))
    return {
        "delta": floats[0], "depmin": floats[1], "depmax": floats[2], "b": floats[5],
        "e": floats[6], "depmen": floats[56], "nvhdr": ints[6], "npts": ints[9],
        "iftype": ints[15], "iztype": ints[17], "leven": ints[35], "start": start,
        "kstnm": field(0), "khole": field(24), "kcmpnm": field(160), "knetwk": field(168),
        "floats": floats, "ints": ints, "samples": np.frombuffer(raw, "<f4", offset=632),
    }


def sac_files(directory):
    return {path.name: read_sac(path) for path in sorted(directory.iterdir())
            if path.suffix in (".sac", ".SAC")}


def as_int16(samples):
    values = samples.astype(np.int16)
    assert np.array_equal(values.astype(np.float32), samples)
    return values


def mseed2sac(path, directory):
    directory.mkdir()
    run = subprocess.run([MSEED2SAC, os.path.abspath(path)], cwd=directory, capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0 and "rror" not in run.stderr, run.stderr
    return sac_files(directory)


def expect_segments(files, stretches, channels, codes):
    """One file a channel and stretch, of its samples, start, rate and codes."""
    assert len(files) == len(stretches) * len(channels)
    by_start = {(f["kcmpnm"], f["start"]): f for f in files.values()}
    for times, data in stretches:
        for column, code in enumerate(codes["channel_codes"]):
            file = by_start[(code, np.datetime64(int(times[0]), "ms"))]
            assert file["delta"] == np.float32(0.01) and file["b"] == 0
            assert (file["knetwk"], file["kstnm"], file["khole"]) == (
                codes["network"], codes["station"], codes["location"] or str(UNDEFINED))
            assert np.array_equal(as_int16(file["samples"]), data[:, column])


def no_salvage(stretches):
    """The stretches before the damaged block, where a write without salvage stops."""
    return stretches[:3]


ENCODINGS = [(encoding, length) for encoding in ("steim2", "steim1", "int16", "int32")
             for length in (512, 4096)]


@needs_mseed2sac
@pytest.mark.parametrize("encoding, record_length", ENCODINGS)
def test_mseed_reads_back_through_mseed2sac(timeline, tmp_path, encoding, record_length):
    with rectool.open(timeline.path) as recording:
        written = recording.write(tmp_path / "t.mseed", "mseed", channels=[3, 1], salvage=True,
                                  channel_codes=["HHZ", "HNE"], encoding=encoding,
                                  record_length=record_length, **CODES)
    assert written == [str(tmp_path / "t.mseed")]
    assert (tmp_path / "t.mseed").stat().st_size % record_length == 0
    codes = dict(CODES, channel_codes=["HHZ", "HNE"])
    expect_segments(mseed2sac(tmp_path / "t.mseed", tmp_path / "sac"),
                    expected_window(timeline, [3, 1]), [3, 1], codes)


def test_sac_holds_every_header_field_and_sample(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        written = recording.write(tmp_path / "{code}.{segment}.{start}.sac", "sac", salvage=True)
    stretches = expected_window(timeline, [1, 2, 3])
    starts = ["20261130T235958.000Z", "20261201T000001.500Z", "20261201T000002.000Z",
              "20261201T000004.000Z"]
    assert written == [str(tmp_path / f"HH{c}.{s + 1}.{start}.sac")
                       for s, start in enumerate(starts) for c in (1, 2, 3)]
    files = sac_files(tmp_path)
    assert len(files) == 12
    set_floats, set_ints = {0, 1, 2, 5, 6, 56}, {0, 1, 2, 3, 4, 5, 6, 9, 15, 17, 35}
    for s, (times, data) in enumerate(stretches):
        for c in (1, 2, 3):
            file = files[f"HH{c}.{s + 1}.{starts[s]}.sac"]
            samples = data[:, c - 1]
            assert file["nvhdr"] == 6 and file["npts"] == len(samples)
            assert (file["iftype"], file["iztype"], file["leven"]) == (1, 9, 1)
            assert file["delta"] == np.float32(0.01) and file["b"] == 0
            assert file["e"] == np.float32((len(samples) - 1) * 0.01)
            assert file["start"] == np.datetime64(int(times[0]), "ms")
            assert (file["depmin"], file["depmax"]) == (samples.min(), samples.max())
            assert file["depmen"] == np.float32(samples.astype(np.float64).mean())
            assert (file["knetwk"], file["kstnm"], file["khole"], file["kcmpnm"]) == (
                "XX", "STA", "-12345", f"HH{c}")
            assert np.array_equal(as_int16(file["samples"]), samples)
            assert all(file["floats"][k] == UNDEFINED for k in range(70) if k not in set_floats)
            assert all(file["ints"][k] == UNDEFINED for k in range(40) if k not in set_ints)


@pytest.mark.skipif(not (MSEED2SAC and SAC2MSEED), reason="sac2mseed or mseed2sac missing")
def test_sac_reads_back_through_sac2mseed_and_mseed2sac(timeline, tmp_path):
    (tmp_path / "sac").mkdir()
    with rectool.open(timeline.path) as recording:
        written = recording.write(tmp_path / "sac" / "{code}.{segment}.sac", "sac",
                                  channels=[2, 3], salvage=True, channel_codes="HHN,HHE",
                                  **CODES)
    run = subprocess.run([SAC2MSEED, "-o", str(tmp_path / "all.mseed"), *written],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    expect_segments(mseed2sac(tmp_path / "all.mseed", tmp_path / "back"),
                    expected_window(timeline, [2, 3]), [2, 3],
                    dict(CODES, channel_codes=["HHN", "HHE"]))


@needs_rectool
@pytest.mark.parametrize("format, output, options", [
    ("mseed", "t.mseed", {"encoding": "steim1", "record_length": 256}),
    ("mseed", "t.mseed", {}),
    ("sac", "{channel}-{segment}-{start}.sac", {"channels": [3, 1]}),
])
def test_write_gives_the_bytes_of_rectool_export(timeline, tmp_path, format, output, options):
    (tmp_path / "py").mkdir()
    (tmp_path / "cli").mkdir()
    with rectool.open(timeline.path) as recording:
        recording.write(tmp_path / "py" / output, format, salvage=True, start="23:59:59.5",
                        **CODES, **options)
    args = [RECTOOL, "export", str(timeline.path), "--format", format, "--salvage",
            "--start", "23:59:59.5"]
    args += ["-o" if format == "mseed" else "--output-pattern", output]
    for name, value in dict(CODES, **options).items():
        value = ",".join(map(str, value)) if isinstance(value, list) else str(value)
        args += [f"--{name.replace('_', '-')}", value]
    run = subprocess.run(args, cwd=tmp_path / "cli", capture_output=True, check=False)
    assert run.returncode == 2, run.stderr
    names = sorted(os.listdir(tmp_path / "cli"))
    assert names == sorted(os.listdir(tmp_path / "py")) and names
    for name in names:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()


@needs_mseed2sac
def test_a_write_stops_at_damage_with_a_warning_unless_it_salvages(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        with pytest.warns(rectool.RecordingWarning, match="block 6 at offset"):
            recording.write(tmp_path / "stopped.mseed", "mseed")
    expect_segments(mseed2sac(tmp_path / "stopped.mseed", tmp_path / "stopped"),
                    no_salvage(expected_window(timeline, [1, 2, 3])), [1, 2, 3],
                    {"network": "XX", "station": "STA", "location": "",
                     "channel_codes": ["HH1", "HH2", "HH3"]})


@needs_mseed2sac
@pytest.mark.parametrize("start, end", [
    ("23:59:59.505", "00:00:01.8"),
    (np.datetime64("2026-12-01T00:00:00.995"), "2026-12-01T00:00:04.5Z"),
])
def test_a_window_takes_its_samples(timeline, tmp_path, start, end):
    with rectool.open(timeline.path) as recording:
        recording.write(tmp_path / "w.mseed", "mseed", channels=2, start=start, end=end,
                        salvage=True, record_length=512)
        window = recording.read(channels=2, start=start, end=end, salvage=True)
    stretches = [(s.times.astype(np.int64), s.data) for s in window]
    expect_segments(mseed2sac(tmp_path / "w.mseed", tmp_path / "sac"), stretches, [2],
                    {"network": "XX", "station": "STA", "location": "",
                     "channel_codes": ["HH2"]})


def test_a_window_without_samples_writes_no_sac_file(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        assert recording.write(tmp_path / "{code}.{start}.sac", "sac", start="12:00",
                               end="13:00") == []
    assert list(tmp_path.iterdir()) == []


@needs_mseed2sac
def test_segment_write_writes_exactly_its_samples(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        segments = recording.read(channels=[3, 2], salvage=True)
        blocks = list(recording.iter_blocks(channels=[1], salvage=True))
    # The segment after the overlap starts before the one before it ends:
    # its file holds its own samples only.
    for k, segment in enumerate(segments):
        directory = tmp_path / f"s{k}"
        directory.mkdir()
        written = segment.write(directory / "{code}.{segment}.{start}.sac", "sac",
                                channel_codes=["HHZ", "HHN"], **CODES)
        assert [os.path.basename(p) for p in written] == [
            f"{code}.1.{str(segment.start).replace('-', '').replace(':', '')}Z.sac"
            for code in ("HHZ", "HHN")]
        segment.write(directory / "s.mseed", "mseed", channel_codes="HHZ,HHN", encoding="int32",
                      **CODES)
        stretch = [(segment.times.astype(np.int64), segment.data)]
        codes = dict(CODES, channel_codes=["HHZ", "HHN"])
        expect_segments(sac_files(directory), stretch, [3, 2], codes)
        expect_segments(mseed2sac(directory / "s.mseed", directory / "back"), stretch, [3, 2],
                        codes)
    block = blocks[4]
    assert block.write(tmp_path / "block.mseed", "mseed", threads=3) == [
        str(tmp_path / "block.mseed")]
    expect_segments(mseed2sac(tmp_path / "block.mseed", tmp_path / "block"),
                    [(block.times.astype(np.int64), block.data)], [1],
                    {"network": "XX", "station": "STA", "location": "",
                     "channel_codes": ["HH1"]})


def test_a_long_segment_is_written_whole_on_any_number_of_threads(tmp_path):
    from recording_writer import Writer, ramp  # pylint: disable=import-outside-toplevel

    writer = Writer(sample_rate=200, channels=2)
    for k in range(20):
        writer.block(36_000_000 + 60_000 * k, ramp(12000, 2, base=k * 12000, step=7))
    path = writer.save(tmp_path / "long.rec")
    with rectool.open(path) as recording:
        (segment,) = recording.read()
    assert len(segment) == 240_000
    outputs = []
    for threads in (1, 4):
        written = segment.write(tmp_path / f"t{threads}-{{code}}.{{start}}.sac", "sac",
                                threads=threads)
        outputs.append([read_sac(tmp_path / os.path.basename(p)) for p in written])
        segment.write(tmp_path / f"t{threads}.mseed", "mseed", threads=threads)
    for one, four in zip(*outputs):
        assert np.array_equal(one["samples"], four["samples"])
    for column, file in enumerate(outputs[0]):
        assert np.array_equal(as_int16(file["samples"]), segment.data[:, column])
    assert (tmp_path / "t1.mseed").read_bytes() == (tmp_path / "t4.mseed").read_bytes()


REFUSALS = [
    ({"format": "mseed", "network": "ABC"}, ["--network", "ABC"]),
    ({"format": "sac", "station": "ab-1"}, ["--station", "ab-1"]),
    ({"format": "mseed", "location": "ABC"}, ["--location", "ABC"]),
    ({"format": "mseed", "channel_codes": ["HHZ", "HHN"]}, ["--channel-codes", "HHZ,HHN"]),
    ({"format": "sac", "channel_codes": "HHZ,HHN,HHZ"}, ["--channel-codes", "HHZ,HHN,HHZ"]),
    ({"format": "mseed", "record_length": 1000}, ["--record-length", "1000"]),
    ({"format": "mseed", "record_length": 128}, ["--record-length", "128"]),
    ({"format": "sac", "path": "x.sac"}, ["--output-pattern", "x.sac"]),
    ({"format": "sac", "path": "{segment}.sac"}, ["--output-pattern", "{segment}.sac"]),
]


@pytest.mark.parametrize("arguments, option", REFUSALS)
def test_refusals_raise_value_error_with_the_message_of_rectool(timeline, tmp_path, arguments,
                                                                 option):
    """rectool's message, naming the parameter where rectool names its option."""
    parameter = next(key for key in arguments if key != "format").replace("path", "the path")
    arguments = dict(arguments)
    path = arguments.pop("path", "x.mseed" if arguments["format"] == "mseed" else "{code}.{start}.sac")
    with rectool.open(timeline.path) as recording:
        with pytest.raises(ValueError) as caught:
            recording.write(tmp_path / path, **arguments)
        segment = recording.read()[0]
        with pytest.raises(ValueError) as again:
            segment.write(tmp_path / path, **arguments)
    assert str(again.value) == str(caught.value)
    assert "--" not in str(caught.value)
    assert list(tmp_path.iterdir()) == []
    if RECTOOL:
        run = subprocess.run([RECTOOL, "export", str(timeline.path), "--format",
                              arguments["format"], *option], cwd=tmp_path, capture_output=True,
                             text=True, check=False)
        assert run.returncode == 1
        named = run.stderr.replace(option[0], parameter).replace("--channels", "channels")
        assert named == f"rectool: {caught.value}\n"


@pytest.mark.parametrize("arguments, error", [
    ({"format": "seed"}, 'format "seed" is not a choice: mseed or sac'),
    ({"format": "mseed", "encoding": "steim3"},
     'encoding "steim3" is not a choice: steim2, steim1, int16 or int32'),
])
def test_choices_outside_the_formats_and_encodings_are_refused(timeline, tmp_path, arguments,
                                                               error):
    with rectool.open(timeline.path) as recording:
        with pytest.raises(ValueError) as caught:
            recording.write(tmp_path / "x", **arguments)
    assert str(caught.value) == error
    with rectool.open(timeline.path) as recording:
        with pytest.raises(TypeError):
            recording.write(tmp_path / "x", "mseed", record_length="4096")
        with pytest.raises(TypeError):
            recording.write(tmp_path / "x", "mseed", channel_codes=[1, 2, 3])


def test_an_output_that_is_the_recording_is_refused(timeline, tmp_path):
    copy = tmp_path / "1.sac"
    shutil.copy(timeline.path, copy)
    before = copy.read_bytes()
    with rectool.open(copy) as recording:
        with pytest.raises(ValueError, match="the output is the recording"):
            recording.write(copy, "mseed")
        with pytest.raises(ValueError, match="the output is the recording"):
            recording.write(tmp_path / "{segment}.sac", "sac", channels=1)
        with pytest.raises(ValueError, match="the output is the recording"):
            recording.read()[0].write(copy, "mseed")
    assert copy.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["1.sac"]


def test_a_recording_left_out_of_a_timeline_is_no_output_either(timeline, tmp_path):
    # Its header lacks the format mark; its blocks are intact.
    left = tmp_path / "1.rec"
    data = bytearray(timeline.path.read_bytes())
    data[0:4] = (7).to_bytes(4, "little")
    left.write_bytes(data)
    with pytest.warns(rectool.RecordingWarning, match="left out"):
        week = rectool.open_many([timeline.path, left], salvage=True)
    with week:
        with pytest.raises(ValueError, match=re.escape(f"{left}: the output is the recording")):
            week.write(left, "mseed", salvage=True)
        with pytest.raises(ValueError, match="the output is the recording"):
            week.write(tmp_path / "{segment}.rec", "sac", channels=1, salvage=True)
    assert left.read_bytes() == data
    assert sorted(p.name for p in tmp_path.iterdir()) == ["1.rec"]


def test_outputs_that_cannot_be_written_raise_os_error(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        # Missing folders are made; a file where one belongs is refused.
        (tmp_path / "file").write_bytes(b"")
        with pytest.raises(NotADirectoryError) as missing:
            recording.write(tmp_path / "file" / "x.mseed", "mseed")
        assert missing.value.filename == str(tmp_path / "file" / "x.mseed")
        with pytest.raises(OSError) as full:
            recording.write("/dev/full", "mseed", salvage=True)
        assert (full.value.errno, full.value.filename) == (errno.ENOSPC, "/dev/full")
        with pytest.raises(OSError) as again:
            recording.read()[0].write("/dev/full", "mseed")
        assert again.value.errno == errno.ENOSPC


def test_a_closed_recording_writes_nothing(timeline, tmp_path):
    with rectool.open(timeline.path) as recording:
        pass
    with pytest.raises(ValueError, match="closed"):
        recording.write(tmp_path / "x.mseed", "mseed")
    assert list(tmp_path.iterdir()) == []


STRACE = shutil.which("strace")
WRITES = """
import sys
import rectool
with rectool.open(sys.argv[1]) as recording:
    recording.write(sys.argv[2] + ".mseed", "mseed", threads=8, salvage=True)
    recording.write(sys.argv[2] + "-{code}.{segment}.sac", "sac", threads=8, salvage=True)
"""


@pytest.mark.skipif(not STRACE, reason="strace is not installed")
def test_a_write_without_the_threads_it_asks_for_gives_the_same_bytes(timeline, tmp_path):
    # Every clone after the first fails: the writers go on with fewer threads.
    script = tmp_path / "writes.py"
    script.write_text(WRITES)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), OPENBLAS_NUM_THREADS="1")
    free = subprocess.run([sys.executable, script, timeline.path, tmp_path / "free"], env=env,
                          capture_output=True, text=True, check=False)
    assert free.returncode == 0, free.stderr
    failed = subprocess.run(
        [STRACE, "-f", "-o", "/dev/null", "-e", "trace=clone,clone3", "-e",
         "inject=clone,clone3:error=EAGAIN:when=2+", sys.executable, script, timeline.path,
         tmp_path / "failed"], env=env, capture_output=True, text=True, check=False)
    assert failed.returncode == 0, failed.stderr
    names = sorted(p.name for p in tmp_path.glob("free*"))
    assert len(names) > 2
    for name in names:
        assert (tmp_path / name).read_bytes() == (tmp_path / name.replace("free", "failed", 1)
                                                  ).read_bytes(), name
