"""Failures raise RecordingError with the library's error, or the usual
Python exception for a wrong argument."""

import errno
import pickle

import pytest

import rectool
from recording_writer import Writer, ramp


def one_block(tmp_path, **header):
    writer = Writer(**header)
    writer.block(36_000_000, ramp(10, writer.channels))
    return writer.save(tmp_path / "one.rec")


def raised_by(path):
    with pytest.raises(rectool.RecordingError) as caught:
        rectool.open(path)
    return caught.value


def test_a_missing_file_cannot_be_opened(tmp_path):
    error = raised_by(tmp_path / "missing.rec")
    assert isinstance(error, OSError)
    assert (error.error, error.errno, error.filename) == (
        "cannot_open", errno.ENOENT, str(tmp_path / "missing.rec"))
    assert str(error) == f"{tmp_path / 'missing.rec'}: the file cannot be opened: " \
                         "No such file or directory"


def test_a_directory_fails_to_read_and_points_to_open_many(tmp_path):
    error = raised_by(tmp_path)
    assert (error.error, error.errno) == ("read_failed", errno.EISDIR)
    assert f"rectool.open_many({str(tmp_path)!r})" in str(error)


@pytest.mark.parametrize(
    "header, error",
    [
        ({"header_check": 2}, "bad_format_mark"),
        ({"sample_rate": 0, "samples_per_second": 300}, "sample_rate_out_of_range"),
        ({"sample_rate": 1001}, "sample_rate_out_of_range"),
        ({"num_channels": 9}, "too_many_channels"),
        ({"num_channels": 0}, "no_channels"),
    ],
)
def test_a_header_that_data_cannot_be_read_with_is_refused(tmp_path, header, error):
    raised = raised_by(one_block(tmp_path, **header))
    assert raised.error == error and raised.errno is None
    assert raised.header is not None and raised.header.problems[0] == error


def _written(tmp_path, kind):
    """A file of another kind, as the module writes miniSEED and SAC."""
    with rectool.open(one_block(tmp_path)) as recording:
        if kind == "miniSEED":
            return tmp_path / recording.write(str(tmp_path / "a.mseed"), "mseed")[0]
        if kind == "SAC":
            return tmp_path / recording.write(str(tmp_path / "{code}.{segment}.sac"), "sac",
                                              channels=1)[0]
    path = tmp_path / f"a.{kind}"
    path.write_text("time,ch1\n2026-12-01T10:00:00.000Z,7\n" if kind == "csv" else "notes\n")
    return path


@pytest.mark.parametrize("kind", ["miniSEED", "SAC", "csv", "text"])
def test_a_file_of_another_kind_says_what_it_looks_like(tmp_path, kind):
    path = _written(tmp_path, kind)
    error = raised_by(path)
    assert (error.looks_like, error.header) == (kind, None)
    assert error.error in ("short_header", "bad_format_mark")
    assert str(error) == f"{path}: not a recording; this looks like {kind}"
    with pytest.raises(rectool.RecordingError, match="this looks like"):
        rectool.open_many([path])


def test_a_file_shorter_than_a_header(tmp_path):
    path = tmp_path / "short.rec"
    path.write_bytes(one_block(tmp_path).read_bytes()[:32035])
    assert raised_by(path).error == "short_header"


def test_the_error_survives_pickling(tmp_path):
    error = raised_by(tmp_path / "missing.rec")
    again = pickle.loads(pickle.dumps(error))
    assert (again.error, again.errno, str(again)) == (error.error, error.errno, str(error))


def test_a_recording_changed_after_opening_fails_to_read(tmp_path):
    path = one_block(tmp_path)
    with rectool.open(path) as recording:
        path.write_bytes(path.read_bytes()[:32036 + 30])
        with pytest.raises(rectool.RecordingError) as caught:
            recording.read()
    assert caught.value.error == "recording_changed"


@pytest.mark.parametrize("channels", [0, 4, [1, 4], [], [-1]])
def test_channels_outside_the_recording_are_refused(tmp_path, channels):
    with rectool.open(one_block(tmp_path)) as recording:
        with pytest.raises(ValueError, match="channel"):
            recording.read(channels=channels)
        with pytest.raises(ValueError, match="channel"):
            next(recording.iter_blocks(channels=channels))


def test_a_closed_recording_reads_nothing(tmp_path):
    with rectool.open(one_block(tmp_path)) as recording:
        pass
    assert recording.closed and len(recording.blocks) == 1
    with pytest.raises(ValueError, match="closed"):
        recording.read()
