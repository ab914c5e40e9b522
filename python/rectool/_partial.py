"""Whether damage leaves a read of a window partial: only when what it
passed over may hold samples of the window, as ``rectool export`` judges."""

import numpy as np

_NAT = np.iinfo(np.int64).min


def _ms(value):
    """A datetime64 as ms since 1970, or None for NaT."""
    ms = int(np.asarray(value).astype("datetime64[ms]").astype(np.int64))
    return None if ms == _NAT else ms


def damage_may_hold_window(row, blocks, start_ms, end_ms, salvage):
    """Whether a damage row may hold samples of the window: not when a
    block of its recording before it starts at or after the window's end,
    nor, where salvage found a block after it, when the time it passed
    over (from ``before`` to ``after``) misses the window."""
    if end_ms is not None and len(blocks):
        earlier = blocks["block"] < row["block"]
        if "file" in blocks.dtype.names:
            earlier &= blocks["file"] == row["file"]
        starts = blocks["start"][earlier].astype("datetime64[ms]").astype(np.int64)
        if starts.size and int(starts.max()) >= end_ms:
            return False
    if not salvage or row["resumed_at"] < 0:
        return True
    before, after = _ms(row["before"]), _ms(row["after"])
    ends_before = after is not None and start_ms is not None and after <= start_ms
    begins_after = before is not None and end_ms is not None and before >= end_ms
    return not (ends_before or begins_after)
