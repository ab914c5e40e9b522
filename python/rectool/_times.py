"""Window bounds given as NumPy datetime64, datetime or text, as whole
milliseconds since 1970-01-01 UTC. Texts are read by the same code as
rectool's --start and --end."""

import datetime as _dt

import numpy as np

from . import _core

_MS_PER_DAY = 86_400_000
_EPOCH = _dt.datetime(1970, 1, 1, tzinfo=_dt.timezone.utc)
# Units of datetime64 finer than a millisecond, in their number per ms.
_PER_MS = {"us": 1_000, "ns": 1_000_000, "ps": 1_000_000_000, "fs": 10**12, "as": 10**15}


def _ceil_div(value, divisor):
    return -(-value // divisor)


def _from_datetime64(value):
    if np.isnat(value):
        raise ValueError("a window bound cannot be NaT")
    unit, count = np.datetime_data(value.dtype)
    if unit in _PER_MS:
        return _ceil_div(int(value.astype(np.int64)) * count, _PER_MS[unit])
    if unit == "generic":
        raise ValueError("a datetime64 without a unit is no instant")
    return int(value.astype("datetime64[ms]").astype(np.int64))


def _from_datetime(value):
    if value.tzinfo is None:
        value = value.replace(tzinfo=_dt.timezone.utc)
    delta = value - _EPOCH
    micros = (delta.days * 86_400 + delta.seconds) * 1_000_000 + delta.microseconds
    return _ceil_div(micros, 1_000)


def _parse(value, name):
    """(ms since 1970, False), or (ms since midnight, True) for a time of day."""
    if isinstance(value, np.datetime64):
        return _from_datetime64(value), False
    if isinstance(value, _dt.datetime):
        return _from_datetime(value), False
    if isinstance(value, _dt.date):
        return _from_datetime(_dt.datetime(value.year, value.month, value.day)), False
    if isinstance(value, str):
        try:
            instant, of_day = _core.parse_time(value.strip())
        except ValueError as error:
            raise ValueError(f"{name} {value!r}: {error}") from None
        return (instant, False) if instant is not None else (of_day, True)
    raise TypeError(
        f"{name} must be a numpy.datetime64, a datetime or a string such as "
        f"'2026-12-01T10:00:00Z', not {type(value).__name__}"
    )


def instant_ms(value, name):
    """An instant in ms since 1970, from any bound type but a time of day alone."""
    ms, of_day = _parse(value, name)
    if of_day:
        raise ValueError(f"{name} {value!r}: a time of day alone has no day here; give a date")
    return ms


def utc_text(instant):
    """An instant as the module's reprs and messages print it, in UTC with
    milliseconds and a Z, as rectool prints it: 2026-12-01T10:00:07.250Z."""
    return str(np.datetime64(instant, "ms")) + "Z"


def window_bounds(start, end, first_day_ms):
    """The bounds of a window in ms since 1970, None where unset.

    A time of day ("10:30", "23:59:59.5") means that time on the day that
    begins at first_day_ms (None: a recording without blocks, whose window
    takes nothing anyway); an end given as a time of day at or before its
    start means that time on the next day. An end that is not after the
    start is refused with ValueError.
    """
    parsed = [None if v is None else _parse(v, name) for v, name in ((start, "start"), (end, "end"))]
    day = first_day_ms if first_day_ms is not None else 0
    start_ms, end_ms = (
        None if bound is None else bound[0] + (day if bound[1] else 0) for bound in parsed
    )
    if start_ms is not None and end_ms is not None:
        if parsed[1][1] and end_ms <= start_ms:
            end_ms += _MS_PER_DAY
        times_of_day = parsed[0][1] or parsed[1][1]
        if end_ms <= start_ms and (first_day_ms is not None or not times_of_day):
            raise ValueError(
                f"the end {utc_text(end_ms)} is not after the start {utc_text(start_ms)}")
    return start_ms, end_ms
