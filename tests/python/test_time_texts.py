"""The time texts of window bounds given as Python strings, against the
table that rectool's own parser is tested on (tests/toolkit/time_texts.tsv):
each text names what the table says, or is refused with rectool's reason."""

import pathlib

import numpy as np
import pytest

from rectool import _times

TABLE = pathlib.Path(__file__).resolve().parents[1] / "toolkit" / "time_texts.tsv"


def _rows():
    lines = TABLE.read_text(encoding="utf-8").splitlines()
    return [tuple(line.split("\t")) for line in lines if not line.startswith("#")]


def _named(text):
    """What a string names, in the table's words."""
    try:
        ms, of_day = _times._parse(text, "start")  # pylint: disable=protected-access
    except ValueError as error:
        message = str(error)
        assert message.startswith(f"start {text!r}: "), message
        if "a number alone is no time; write @" in message:
            return "refused number"
        assert "not a UTC date-time" in message, message
        return "refused"
    if not of_day:
        return str(np.datetime64(ms, "ms")) + "Z"
    return (f"of day {ms // 3_600_000:02}:{ms // 60_000 % 60:02}:{ms // 1000 % 60:02}."
            f"{ms % 1000:03}")


@pytest.mark.parametrize("text, named", _rows())
def test_a_string_names_what_the_table_says(text, named):
    assert _named(text) == named


@pytest.mark.parametrize("text", ["2026-12-01T10:04:05.000000", "2026-12-01T10:04:05.123456789",
                                  "2026-12-01T10:04:05.0000001", "2026-12-01T23:59:59.9999"])
def test_a_string_is_the_bound_its_datetime64_is(text):
    string = _times.instant_ms(text + "Z", "start")
    assert string == _times.instant_ms(np.datetime64(text), "start")
