"""The paths rectool.open takes, as open() takes them: str, bytes and
path-like objects, names that are no UTF-8 in any of these forms, and a
null byte refused with ValueError rather than cut off."""

import os
import pathlib

import pytest

import rectool
from recording_writer import Writer, ramp


@pytest.fixture
def recording(tmp_path):
    writer = Writer(sample_rate=100, channels=2)
    writer.block(36_000_000, ramp(100, 2))
    return writer.save(tmp_path / "gap.rec")


@pytest.mark.parametrize("form", [str, os.fsencode, pathlib.Path])
def test_a_null_byte_is_refused_not_cut_off(recording, form):
    with pytest.raises(ValueError, match="null byte"):
        rectool.open(form(str(recording) + "\0x"))


def test_a_name_that_is_no_utf8_opens_in_every_form(recording, tmp_path):
    raw = os.fsencode(tmp_path) + b"/caf\xe9 \xff.rec"
    os.rename(recording, raw)
    escaped = os.fsdecode(raw)
    for path in (raw, escaped, pathlib.Path(escaped)):
        with rectool.open(path) as opened:
            assert len(opened.blocks) == 1
            assert len(opened.read()[0]) == 100
            assert opened.path == os.fspath(path)


def test_a_missing_name_that_is_no_utf8_names_itself_in_the_error(tmp_path):
    raw = os.fsencode(tmp_path) + b"/missing\xe9.rec"
    with pytest.raises(rectool.RecordingError) as caught:
        rectool.open(raw)
    assert caught.value.error == "cannot_open"
    assert os.fsencode(caught.value.filename) == raw


@pytest.mark.parametrize("path", [None, 5, 2.5, ["gap.rec"]])
def test_what_is_no_path_is_a_type_error(path):
    with pytest.raises(TypeError):
        rectool.open(path)
