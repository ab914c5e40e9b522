"""Writes recording files for the tests, byte for byte: a file header of
32036 bytes, then data blocks of a 24-byte info block, a flag array of
flagLen bytes and the payload, every field little-endian."""

import struct

import numpy as np

HEADER_SIZE = 32036
CHECK_ID = 0xA55A
MS_PER_DAY = 86_400_000


class Writer:
    def __init__(self, sample_rate=100, channels=3, header_check=1, samples_per_second=None,
                 num_channels=None, first_block_time=0, last_block_time=0):
        self.sample_rate = sample_rate
        self.channels = channels
        self.header_check = header_check
        self.samples_per_second = samples_per_second or sample_rate * channels
        self.num_channels = channels if num_channels is None else num_channels
        self.first_block_time = first_block_time
        self.last_block_time = last_block_time
        self.flag_len = self.samples_per_second * 60 // 8 + 1
        self.ms_per_sample = 1000 // sample_rate if sample_rate > 0 else 0
        self._blocks = bytearray()
        self._count = 0
        self._last_size = 0
        self._last_offset = 0

    def block(self, tick, samples, date=0, status=0, alarms=(0,) * 8, check_id=CHECK_ID,
              block_size=None):
        """A block of samples (rows of instants × channels, or interleaved)."""
        interleaved = np.asarray(samples, dtype=np.int16).reshape(-1)
        flags = bytearray(self.flag_len)
        payload = bytearray()
        for k, value in enumerate(interleaved.tolist()):
            if -128 <= value <= 127:
                payload += struct.pack("<b", value)
            else:
                flags[k // 8] |= 1 << (k % 8)
                payload += struct.pack("<h", value)
        size = 24 + self.flag_len + len(payload) if block_size is None else block_size
        self._last_offset = HEADER_SIZE + len(self._blocks)
        self._blocks += struct.pack("<HH8BIIi", check_id, status, *alarms, date, tick % 2**32, size)
        self._blocks += flags + payload
        self._count += 1
        self._last_size = size
        return self

    def bytes(self, tail):
        self._blocks += tail
        return self

    def header(self):
        fields = struct.pack(
            "<IiiiiiIII",
            self.header_check,
            self.sample_rate,
            self.samples_per_second,
            self.num_channels,
            self._count,
            self._last_size,
            self.first_block_time,
            self.last_block_time,
            self._last_offset,
        )
        return fields + bytes(HEADER_SIZE - len(fields))

    def contents(self):
        return self.header() + bytes(self._blocks)

    def save(self, path, limit=None):
        data = self.contents()
        path.write_bytes(data if limit is None else data[:limit])
        return path


def ramp(rows, channels, base=0, step=1):
    """Distinct samples: row r of channel c (from 1) is base + r * step + 1000 * c,
    wrapped into int16, so that most take two bytes."""
    r = np.arange(rows, dtype=np.int64)[:, None]
    c = np.arange(1, channels + 1, dtype=np.int64)[None, :]
    return ((base + r * step + 1000 * c + 32768) % 65536 - 32768).astype(np.int16)
